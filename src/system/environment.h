// The process's environment variables and command-line arguments as UTF-8 text, whatever the
// system's own encoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvanel::system {

// The value of the variable `name`, read afresh; nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

// This program's arguments after its own name, given main's `argc` and `argv`: on POSIX those
// bytes; on Windows the wide command line split by the system's rules (the narrow argv is in
// the ANSI code page).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace orvanel::system
