// The operating system's words for an error number, the same on every path that reports one.
#pragma once

#include <string>

namespace orvanel::system {

// The text of an error code of the system ("No such file or directory"): an errno value as the
// C library words it on POSIX, a Win32 error code as FormatMessage words it on Windows.
std::string os_error_text(int error);

}  // namespace orvanel::system
