// Lookups in the embedded tool catalogue. Every call parses the document afresh.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orvanel::atelier {

// The operating system the program runs on, as the catalogue spells it: "windows", "macos" or
// "linux". Decided here and nowhere else; the readings below take another key so that tests can
// read another system's rows.
std::string_view system_key();

// Every candidate of every role of every kit, in document order, whatever its JSON type.
std::vector<Json> catalogue_candidates();

// The first candidate whose `id` is a string equal to `id`, byte for byte.
std::optional<Json> find_candidate(std::string_view id);

// The member named by `key` of a per-system object; nothing for other values.
const Json* system_value(const Json& member, std::string_view key = system_key());

// The program name or path to look for on the system `key`.
std::optional<std::string> candidate_program(const Json& candidate,
                                             std::string_view key = system_key());

// The string elements of `version`, in order.
std::vector<std::string> version_arguments(const Json& candidate);

// The string elements of the `run` list of the system `key`; nothing when it holds no string.
std::optional<std::vector<std::string>> install_arguments(const Json& candidate,
                                                          std::string_view key = system_key());

}  // namespace orvanel::atelier
