/*
 * Wraps the JSON library so that bad text or a missing member shows up as null rather than as an
 * exception. Text passes a bracket count before it reaches the parser, and the member lookups
 * return pointers into the caller's object, valid only while that object stays unchanged.
 */
#include "base/json.h"

namespace orvanel {

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Scans the brackets outside strings.
bool nests_within(std::string_view text, int max_depth) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json parse_or_null(std::string_view text) {
    // Checked before parsing, so that no deeply nested value is ever built.
    if (!nests_within(text, kMaxJsonDepth))
        return nullptr;
    // The false turns exceptions off; a syntax error then yields a discarded value.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return nullptr;
    return parsed;
}

const Json* member_of_type(const Json& object, std::string_view key, Json::value_t type) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    // The match is exact: the parser stores 5 as number_unsigned, so asking for number_integer
    // does not find it.
    if (it == object.end() || it->type() != type)
        return nullptr;
    return &*it;
}

const std::string* string_member(const Json& object, std::string_view key) {
    const Json* value = member_of_type(object, key, Json::value_t::string);
    return value == nullptr ? nullptr : value->get_ptr<const std::string*>();
}

}  // namespace orvanel
