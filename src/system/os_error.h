// The operating system's words for an error number, the same on every path that reports one.
#pragma once

#include <string>
#include <system_error>

namespace orvanel::system {

// The text of an error code of the system ("No such file or directory"): an errno value as the
// C library words it on POSIX, a Win32 error code as FormatMessage words it on Windows.
std::string os_error_text(int error);

// The calling thread's last system error (errno on POSIX, GetLastError() on Windows), for a call
// that reports failure and leaves the reason there (a handle's close, say).
std::error_code last_os_error();

// The text of an error code: the system's own (system category) as above, a portable condition
// (std::errc) in the standard library's words, which are the C library's on POSIX.
inline std::string os_error_text(const std::error_code& error) {
    if (error.category() == std::system_category())
        return os_error_text(error.value());
    return error.message();
}

}  // namespace orvanel::system
