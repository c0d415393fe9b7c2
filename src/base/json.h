// JSON reading and writing with the rules every answer of the program follows.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvanel {

using Json = nlohmann::json;  // objects keep their keys in ascending byte order

// Compact text: no blanks, "/" not escaped, UTF-8 written as is, invalid UTF-8 replaced by
// U+FFFD instead of throwing.
std::string to_json_text(const Json& value);

// How deep arrays and objects may nest in text the program reads. Deeper text would make
// writing it back (and any recursive walk) use the stack without bound.
inline constexpr int kMaxJsonDepth = 128;

// True when the arrays and objects of `text` nest at most `max_depth` deep (brackets inside
// strings do not count; malformed text is left for a parser to refuse).
bool nests_within(std::string_view text, int max_depth);

// Parses text as JSON; text that is not JSON, or nests arrays and objects deeper than
// kMaxJsonDepth, gives JSON null.
Json parse_or_null(std::string_view text);

// Member `key` of an object when it has the given type, else nullptr.
const Json* member_of_type(const Json& object, std::string_view key, Json::value_t type);

// Member `key` of an object when it is a string, else nullptr.
const std::string* string_member(const Json& object, std::string_view key);

}  // namespace orvanel
