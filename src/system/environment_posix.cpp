/*
 * Copies the process's environment and argument bytes into strings without converting or checking
 * them.
 */
#include <cstdlib>

#include "system/environment.h"

namespace orvanel::system {

std::optional<std::string> environment_value(const char* name) {
    if (const char* value = std::getenv(name))
        return std::string(value);
    return std::nullopt;
}

std::vector<std::string> program_arguments(int argc, char** argv) {
    // With argc 0 both ends equal argv, so the list is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

}  // namespace orvanel::system
