/*
 * Reads the tool catalogue embedded in the program as JSON and picks values out of its entries.
 * catalogue_candidates parses the text and flattens kits, roles and candidates into one list,
 * which find_candidate searches by id. The other readers take one such candidate and extract its
 * program, version arguments or install arguments, choosing by system key where the value differs
 * per system. Members that are absent or of the wrong type count as no value rather than as an
 * error.
 */
#include "atelier/programs/catalogue.h"

#include <cassert>
#include <cstddef>
#include <stdexcept>

extern const unsigned char ov_atelier_tools_json[];
extern const std::size_t ov_atelier_tools_json_size;

namespace orvanel::atelier {
namespace {

// Elements of other types are skipped, so ["a", 1, "b"] gives "a" and "b".
std::vector<std::string> string_elements(const Json& array) {
    std::vector<std::string> out;
    for (const Json& element : array)
        if (element.is_string())
            out.push_back(element.get<std::string>());
    return out;
}

}  // namespace

std::string_view system_key() {
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "macos";
#else
    return "linux";
#endif
}

std::vector<Json> catalogue_candidates() {
    const std::string_view text(reinterpret_cast<const char*>(ov_atelier_tools_json),
                                ov_atelier_tools_json_size);
    // With exceptions turned off, a syntax error yields a discarded value, which is tested below.
    const Json document = Json::parse(text, nullptr, false);
    // The document is built into the program; a broken one is a bug, answered "job failed".
    if (document.is_discarded())
        throw std::logic_error("atelier-tools.json is valid JSON");

    std::vector<Json> candidates;
    const Json* kits = member_of_type(document, "kits", Json::value_t::array);
    if (kits == nullptr)
        return candidates;
    for (const Json& kit : *kits) {
        const Json* roles = member_of_type(kit, "roles", Json::value_t::array);
        if (roles == nullptr)
            continue;
        for (const Json& role : *roles) {
            const Json* list = member_of_type(role, "candidates", Json::value_t::array);
            if (list == nullptr)
                continue;
            // Copies the entries, since the parsed document is gone once this function returns.
            candidates.insert(candidates.end(), list->begin(), list->end());
        }
    }
    return candidates;
}

std::optional<Json> find_candidate(std::string_view id) {
    // The list is a temporary that lives as long as the loop, so the match can be moved out of it
    // instead of copied.
    for (Json& candidate : catalogue_candidates()) {
        const std::string* candidate_id = string_member(candidate, "id");
        if (candidate_id != nullptr && *candidate_id == id)
            return std::move(candidate);
    }
    return std::nullopt;
}

// The result points into `member`, so it is valid only while that value lives unchanged.
const Json* system_value(const Json& member, std::string_view key) {
    if (!member.is_object())
        return nullptr;
    const auto it = member.find(key);
    return it == member.end() ? nullptr : &*it;
}

std::optional<std::string> candidate_program(const Json& candidate, std::string_view key) {
    if (!candidate.is_object())
        return std::nullopt;
    const auto bin = candidate.find("bin");
    if (bin == candidate.end())
        return std::nullopt;
    // A plain string holds for every system, whatever the key; an object such as {"linux": "a",
    // "macos": "b"} gives "a" for the key "linux" and nothing for "windows".
    if (bin->is_string())
        return bin->get<std::string>();
    const Json* value = system_value(*bin, key);
    if (value != nullptr && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

std::vector<std::string> version_arguments(const Json& candidate) {
    const Json* version = member_of_type(candidate, "version", Json::value_t::array);
    // Without a version array the list is empty, and the program is then probed with no arguments.
    return version == nullptr ? std::vector<std::string>{} : string_elements(*version);
}

std::optional<std::vector<std::string>> install_arguments(const Json& candidate,
                                                          std::string_view key) {
    if (!candidate.is_object())
        return std::nullopt;
    const auto run = candidate.find("run");
    if (run == candidate.end())
        return std::nullopt;
    const Json* list = system_value(*run, key);
    if (list == nullptr || !list->is_array())
        return std::nullopt;
    auto arguments = string_elements(*list);
    // A list without strings, such as [] or [1], counts as no install command, so callers never
    // receive an empty one.
    if (arguments.empty())
        return std::nullopt;
    return arguments;
}

}  // namespace orvanel::atelier
