// Path helpers of the jobs; the resolvers themselves are public (atelier.h).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "atelier/atelier.h"

namespace orvanel::atelier {

// A file name's extension: the text after its last dot, unless that dot starts the name.
std::string extension_of(const std::filesystem::path& path);

}  // namespace orvanel::atelier
