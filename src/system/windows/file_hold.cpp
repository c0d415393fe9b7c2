#include <windows.h>

#include "system/file_hold.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> last_error() {
    return std::unexpected(
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

// A lock of the file's last possible byte: it keeps nobody from reading or writing the file's
// contents, which never reach that far, and the system drops it when the handle closes.
OVERLAPPED last_byte() {
    OVERLAPPED at{};
    at.Offset = MAXDWORD;
    at.OffsetHigh = MAXDWORD;
    return at;
}

std::expected<bool, std::error_code> try_hold(NativeHandle file) {
    OVERLAPPED at = last_byte();
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return true;
    if (::GetLastError() == ERROR_LOCK_VIOLATION || ::GetLastError() == ERROR_IO_PENDING)
        return false;
    return last_error();
}

void release_hold(NativeHandle file) {
    OVERLAPPED at = last_byte();
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

std::expected<bool, std::error_code> still_named(NativeHandle file) {
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard))
        return last_error();
    return standard.NumberOfLinks > 0 && !standard.DeletePending;
}

}  // namespace orvanel::system
