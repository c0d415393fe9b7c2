// The user's folders on Windows: the profile and the local application data, from the
// environment when it names an absolute folder, else from the shell's known folders; the
// standard folders from the known folders too.
#include <windows.h>
// After windows.h, which it needs; it brings the known folders' ids.
#include <shlobj.h>

#include <cstdlib>
#include <system_error>

#include "system/owner.h"
#include "system/user_folders.h"

namespace orvanel::system {
namespace {

std::optional<std::filesystem::path> absolute_variable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    if (value == nullptr)
        return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

void free_task_memory(wchar_t* text) {
    ::CoTaskMemFree(text);
}

std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
    Owner<wchar_t, free_task_memory> text;
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, out(text))))
        return std::nullopt;
    return std::filesystem::path(text.get());
}

// GetTempPathW's answer (TMP, TEMP, USERPROFILE or the Windows folder), without the separator
// it ends with.
std::optional<std::filesystem::path> temp_folder() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::temp_directory_path(error);
    if (error || path.empty())
        return std::nullopt;
    return path.has_relative_path() && !path.has_filename() ? path.parent_path() : path;
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
    if (auto profile = absolute_variable(L"USERPROFILE"))
        return profile;
    return known_folder(FOLDERID_Profile);
}

std::optional<std::filesystem::path> user_data_folder() {
    if (auto local = absolute_variable(L"LOCALAPPDATA"))
        return local;
    return known_folder(FOLDERID_LocalAppData);
}

std::optional<std::filesystem::path> standard_folder_path(StandardFolder folder) {
    switch (folder) {
        case StandardFolder::home:
            return home_folder();
        case StandardFolder::desktop:
            return known_folder(FOLDERID_Desktop);
        case StandardFolder::documents:
            return known_folder(FOLDERID_Documents);
        case StandardFolder::downloads:
            return known_folder(FOLDERID_Downloads);
        case StandardFolder::music:
            return known_folder(FOLDERID_Music);
        case StandardFolder::pictures:
            return known_folder(FOLDERID_Pictures);
        case StandardFolder::public_share:
            return known_folder(FOLDERID_Public);
        case StandardFolder::templates:
            return known_folder(FOLDERID_Templates);
        case StandardFolder::videos:
            return known_folder(FOLDERID_Videos);
        case StandardFolder::config:
            return known_folder(FOLDERID_RoamingAppData);
        case StandardFolder::data:
        case StandardFolder::cache:
            return user_data_folder();
        case StandardFolder::runtime:
            return std::nullopt;
        case StandardFolder::temp:
            return temp_folder();
    }
    return std::nullopt;
}

}  // namespace orvanel::system
