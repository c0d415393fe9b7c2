/*
 * Reports which programs of the catalogue are present on this computer, with path and version for
 * those found. The request's ids narrow the catalogue, and each remaining candidate is looked up
 * and probed in turn, in catalogue order.
 */
#include <algorithm>
#include <vector>

#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/text.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

// The ids the request asks for; nothing means every candidate.
std::optional<std::vector<std::string>> wanted_ids(std::string_view request) {
    const Json parsed = parse_or_null(request);
    const Json* ids = member_of_type(parsed, "ids", Json::value_t::array);
    if (ids == nullptr)
        return std::nullopt;
    // An array without any strings gives an empty list, which matches no candidate; only a missing
    // array means all of them.
    std::vector<std::string> wanted;
    for (const Json& id : *ids)
        if (id.is_string())
            wanted.push_back(id.get<std::string>());
    return wanted;
}

Json report(const Json& candidate) {
    Json tool = Json::object();
    const auto id = candidate.find("id");
    tool["id"] = id == candidate.end() ? Json(nullptr) : *id;
    // Stays false on both early returns, where the tool has no "path" or "version" member. A found
    // tool whose version cannot be read still has "version", set to null.
    tool["found"] = false;
    const auto program = candidate_program(candidate);
    if (!program)
        return tool;
    const auto path = find_program(*program);
    if (!path)
        return tool;
    tool["found"] = true;
    tool["path"] = repair_utf8(system::path_to_utf8(*path));
    const auto version = probe_version(*path, candidate);
    tool["version"] = version ? Json(*version) : Json(nullptr);
    return tool;
}

}  // namespace

std::string detect_operation(std::string_view request) {
    const auto wanted = wanted_ids(request);
    Json tools = Json::array();
    for (const Json& candidate : catalogue_candidates()) {
        if (!candidate.is_object())
            continue;
        const auto bin = candidate.find("bin");
        // A candidate without a usable "bin" is left out of the answer, not listed as missing.
        if (bin == candidate.end() || !(bin->is_string() || bin->is_object()))
            continue;
        if (wanted) {
            const std::string* id = string_member(candidate, "id");
            if (id == nullptr || std::find(wanted->begin(), wanted->end(), *id) == wanted->end())
                continue;
        }
        tools.push_back(report(candidate));
    }
    Json result = Json::object();
    result["tools"] = std::move(tools);
    return to_json_text(result);
}

}  // namespace orvanel::atelier
