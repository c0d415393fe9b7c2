// Where programs are: the running one's own file, the operating system's own programs and the
// desktop's opener.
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

// The desktop's opener, which shows a folder in the file manager and opens a file with the
// program the desktop associates with it.
struct DesktopOpener {
    // explorer.exe in the Windows folder, never looked up on PATH; elsewhere "xdg-open", a bare
    // name the program runner looks up on PATH.
    std::filesystem::path program;
    // Whether its exit code tells if anything opened: xdg-open fails when no application takes
    // the file, while explorer.exe ends with 1 once it has handed the path to the running shell.
    bool exit_code_tells = false;
};
DesktopOpener desktop_opener();

}  // namespace orvanel::system
