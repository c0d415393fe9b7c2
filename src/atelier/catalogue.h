// Lookups in the embedded tool catalogue. Every call parses the document afresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orvanel::atelier {

// The operating system as the catalogue spells it.
std::string_view system_key();

// Every candidate of every role of every kit, in document order, whatever its JSON type.
std::vector<Json> catalogue_candidates();

// The first candidate whose `id` is a string equal to `id`, byte for byte.
std::optional<Json> find_candidate(std::string_view id);

// The member named by system_key() of a per-system object; nothing for other values.
const Json* system_value(const Json& member);

// The program name or path to look for on this system.
std::optional<std::string> candidate_program(const Json& candidate);

// The string elements of `version`, in order.
std::vector<std::string> version_arguments(const Json& candidate);

// The string elements of this system's `run` list; nothing when it holds no string.
std::optional<std::vector<std::string>> install_arguments(const Json& candidate);

}  // namespace orvanel::atelier
