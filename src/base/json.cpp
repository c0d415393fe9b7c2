#include "base/json.h"

namespace orvanel {

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json parse_or_null(std::string_view text) {
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded())
        return nullptr;
    return parsed;
}

const Json* member_of_type(const Json& object, std::string_view key, Json::value_t type) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->type() != type)
        return nullptr;
    return &*it;
}

const std::string* string_member(const Json& object, std::string_view key) {
    const Json* value = member_of_type(object, key, Json::value_t::string);
    return value == nullptr ? nullptr : value->get_ptr<const std::string*>();
}

}  // namespace orvanel
