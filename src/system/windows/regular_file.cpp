/*
 * Opens a file once, checks through that handle that it is a plain disk file, then reads it whole,
 * so checks and bytes concern the same file whatever happens to its name.
 */
#include <windows.h>

#include "system/descriptor.h"
#include "system/regular_file.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> failed(std::errc condition) {
    return std::unexpected(std::make_error_code(condition));
}

}  // namespace

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& file,
                                                              std::size_t limit) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a symbolic link itself, not its target, so the attribute
    // check below can refuse it.
    const HANDLE raw = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A missing file or folder gives one portable condition; other open failures keep their
        // Win32 code.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return failed(std::errc::no_such_file_or_directory);
        return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
    }
    const Descriptor handle(raw);
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (::GetFileType(handle.get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &info, sizeof info) ||
        (info.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
        return failed(std::errc::invalid_argument);
    // The extra byte tells a full file from an oversized one: with a limit of 10, 10 bytes pass
    // and 11 give file_too_large.
    auto bytes = read_all(handle.get(), limit + 1);
    if (!bytes)
        return std::unexpected(std::error_code(bytes.error(), std::system_category()));
    if (bytes->size() > limit)
        return failed(std::errc::file_too_large);
    return std::move(*bytes);
}

}  // namespace orvanel::system
