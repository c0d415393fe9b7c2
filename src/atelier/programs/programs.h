// Finding programs on this computer and asking them for their version.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace orvanel::atelier {

// The folders searched, in order: each PATH entry as written, then HOME/.local/bin and HOME/bin.
std::optional<std::filesystem::path> find_program(std::string_view name);

// The program of the catalogue candidate `id` on this computer.
std::optional<std::filesystem::path> find_tool_program(std::string_view id);

// The first non-blank line `program` prints for the candidate's version arguments (5 seconds
// at most), cut to 120 characters.
std::optional<std::string> probe_version(const std::filesystem::path& program,
                                         const Json& candidate);

}  // namespace orvanel::atelier
