// The system's words for a Win32 error code (for the Windows files of this layer only).
#pragma once

#include <string>

namespace orvanel::system {

// FormatMessage's text for `code`, without the line end it appends.
std::string windows_error_text(unsigned long code);

// The text of GetLastError() as it stands.
std::string last_windows_error_text();

}  // namespace orvanel::system
