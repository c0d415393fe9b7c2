// The catalogue's readings that only this room uses; the rest are in programs.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "atelier/programs/programs.h"

namespace orvanel::atelier {

// The member named by `key` of a per-system object; nothing for other values.
const Json* system_value(const Json& member, std::string_view key = system_key());

// The string elements of `version`, in order.
std::vector<std::string> version_arguments(const Json& candidate);

}  // namespace orvanel::atelier
