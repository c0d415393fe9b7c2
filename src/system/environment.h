// The process's environment variables as UTF-8 text, whatever the system's own encoding.
#pragma once

#include <optional>
#include <string>

namespace orvanel::system {

// The value of the variable `name`, read afresh; nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

}  // namespace orvanel::system
