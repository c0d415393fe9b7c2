// The user's folders on Windows: the profile and the local application data, from the
// environment when it names an absolute folder, else from the shell's known folders.
#include <windows.h>
// After windows.h, which it needs; it brings the known folders' ids.
#include <shlobj.h>

#include <cstdlib>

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

}  // namespace orvanel::system
