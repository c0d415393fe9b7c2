// The process's environment variables and command-line arguments as UTF-8 text, whatever the
// system's own encoding.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvanel::system {

// The value of the variable `name`, read afresh; nothing when it is not set.
std::optional<std::string> environment_value(const char* name);

// POSIX: sets the variable `name` to `value` for this process only, unless the user set it
// (their value then stays, for this process and the programs it starts alike). Programs this
// process starts get the environment as the user left it: the program runner and the desktop's
// opener leave such a variable out. Called at start, before any other thread exists.
void set_for_this_process_only(const char* name, const char* value);

// POSIX: the variables set_for_this_process_only set, which the programs this process starts
// go without.
std::vector<std::string> variables_for_this_process_only();

// POSIX: this process's environment as a program it starts gets it ("NAME=value" entries),
// without the variables set for this process only.
std::vector<std::string> environment_for_programs();

// This program's arguments after its own name, given main's `argc` and `argv`: on POSIX those
// bytes; on Windows the wide command line split by the system's rules (the narrow argv is in
// the ANSI code page).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace orvanel::system
