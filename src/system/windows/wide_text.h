// UTF-8 to and from the UTF-16 of the Windows API (for the Windows files of this layer only).
#pragma once

#include <string>
#include <string_view>

namespace orvanel::system {

// Invalid UTF-8 becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace orvanel::system
