// The operating system's words for an error number, the same on every path that reports one.
#pragma once

#include <string>

namespace orvanel::system {

// The text of an errno value ("No such file or directory"), as the C library words it.
std::string os_error_text(int error);

}  // namespace orvanel::system
