/*
 * Tests whether a path is taken; a failed look-up answers false.
 */
#include "system/folder_entry.h"

namespace orvanel::system {

bool occupied(const std::filesystem::path& path) {
    std::error_code error;
    (void)std::filesystem::symlink_status(path, error);
    return !error;
}

}  // namespace orvanel::system
