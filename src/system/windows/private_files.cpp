// Private entries on Windows: they live in the user's own folders (local data, the temporary
// folder of the profile), whose access lists other users' accounts do not pass, and what is made
// there inherits that list. What is checked is that no reparse point stands in their place.
#include <windows.h>

#include "system/private_files.h"
#include "system/private_files_steps.h"
#include "system/user_folders.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::error_code> last_error() {
    return std::unexpected(
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// Whether the open entry is a plain folder (or a plain file) and no reparse point.
std::expected<bool, std::error_code> is_plain(NativeHandle handle, bool folder) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return last_error();
    const bool is_folder = (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && is_folder == folder;
}

std::expected<Descriptor, std::error_code> open_folder(const fs::path& folder) {
    const HANDLE raw = ::CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return last_error();
    Descriptor handle(raw);
    const auto plain = is_plain(handle.get(), true);
    if (!plain)
        return std::unexpected(plain.error());
    if (!*plain)
        return std::unexpected(not_private());
    return handle;
}

}  // namespace

std::expected<fs::path, std::error_code> private_location(std::string_view name) {
    const auto local = user_data_folder();
    if (!local)
        return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    return *local / fs::path(std::u8string(name.begin(), name.end()));
}

std::expected<void, std::error_code> make_private_folder(const fs::path& folder) {
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return last_error();
    auto opened = open_folder(folder);
    if (!opened)
        return std::unexpected(opened.error());
    return {};
}

std::expected<Descriptor, std::error_code> open_private_file(const fs::path& path) {
    const HANDLE raw = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return last_error();
    Descriptor file(raw);
    const auto plain = is_plain(file.get(), false);
    if (!plain)
        return std::unexpected(plain.error());
    if (!*plain)
        return std::unexpected(not_private());
    return file;
}

namespace temporary_folder {

std::expected<bool, std::error_code> make(const fs::path& path) {
    if (::CreateDirectoryW(path.c_str(), nullptr))
        return true;
    if (::GetLastError() == ERROR_ALREADY_EXISTS)
        return false;
    return last_error();
}

std::expected<Descriptor, std::error_code> hold(const fs::path& path) {
    return open_folder(path);
}

void remove(const fs::path& path) {
    ::RemoveDirectoryW(path.c_str());
}

}  // namespace temporary_folder

}  // namespace orvanel::system
