/*
 * Follows links to what a path names and turns down folders and failed lookups, so a pipe or
 * device passes.
 */
#include "system/program_search.h"

#include <system_error>

namespace orvanel::system {

bool names_file(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && !std::filesystem::is_directory(status);
}

}  // namespace orvanel::system
