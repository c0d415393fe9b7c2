// Installing one catalogue tool with its package manager.
#pragma once

#include <string>

#include "base/json.h"

namespace orvanel::atelier {

// Runs the candidate's install command line for this system and answers with the install
// result or a failure object. Only the known package managers may be started.
std::string install_candidate(const Json& candidate);

}  // namespace orvanel::atelier
