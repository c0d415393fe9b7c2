// Standard base64 (RFC 4648 alphabet with "=" padding), read strictly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanel {

// The bytes `text` encodes, or nullopt unless it is exactly an encoding: every character from
// the alphabet, padded to a multiple of four, no white space, and the unused bits of the last
// character zero (so every byte sequence has one encoding only).
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace orvanel
