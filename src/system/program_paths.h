// Where programs are: the running one's own file, and the operating system's own programs.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvanel::system {

// The file of the running program; empty when the system does not say.
std::filesystem::path this_program();

// A program that comes with the operating system, by its file name, in the system's own folder
// (System32 on Windows, /usr/bin elsewhere); never looked up on PATH, which anyone who starts
// this program can change.
std::filesystem::path system_program(std::string_view name);

}  // namespace orvanel::system
