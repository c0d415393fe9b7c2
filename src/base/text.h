// UTF-8 text helpers shared by the portable modules.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvanel {

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with U+FFFD.
std::string repair_utf8(std::string_view bytes);

// The Unicode scalar values of valid UTF-8 text.
std::u32string utf8_scalars(std::string_view valid);

// True for the code points of Unicode's White_Space property.
bool is_unicode_space(char32_t c);

// Trims Unicode white space from both ends of valid UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// The first `count` Unicode scalar values of valid UTF-8 text.
std::string_view first_scalars(std::string_view text, std::size_t count);

// At most the first `count` characters of any bytes, repaired as UTF-8; a cut text ends in "…".
// Only the front of `text` is looked at, so a text of any length costs the same: for echoing
// what a page sent (a name, an address) without echoing all of it.
std::string cut_text(std::string_view text, std::size_t count);

// The last `count` Unicode scalar values of valid UTF-8 text.
std::string_view last_scalars(std::string_view text, std::size_t count);

// The text lower-cased with Unicode's full mapping; invalid UTF-8 is repaired first.
std::string lower_case(std::string_view text);

// `text` with every occurrence of `from` (not empty) replaced by `to`, left to right; what a
// replacement inserts is not searched again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

}  // namespace orvanel
