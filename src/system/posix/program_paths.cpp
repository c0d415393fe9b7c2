/*
 * Gives the Linux paths and names of programs: this one's own from the /proc/self/exe link, the
 * others from fixed values.
 */
#include <system_error>

#include "system/program_paths.h"

namespace orvanel::system {

std::filesystem::path this_program() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    // An unreadable link gives an empty path.
    return error ? std::filesystem::path() : program;
}

std::filesystem::path system_program(std::string_view name) {
    return std::filesystem::path("/usr/bin") / name;
}

DesktopOpener desktop_opener() {
    return {.program = "xdg-open", .exit_code_tells = true};
}

}  // namespace orvanel::system
