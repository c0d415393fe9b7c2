// The text of the calling thread's last Win32 error (for the Windows files of this layer only).
#pragma once

#include <string>

namespace orvanel::system {

// The text of GetLastError() as it stands.
std::string last_windows_error_text();

}  // namespace orvanel::system
