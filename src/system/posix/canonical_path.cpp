/*
 * Resolves an existing path through std::filesystem::canonical, and names a held descriptor by its
 * /proc/self/fd entry, 7 as "/proc/self/fd/7", without checking that it is open.
 */
#include "system/canonical_path.h"

namespace orvanel::system {

std::expected<std::filesystem::path, std::error_code> canonical_path(
    const std::filesystem::path& path) {
    std::error_code error;
    auto canonical = std::filesystem::canonical(path, error);
    if (error)
        return std::unexpected(error);
    return canonical;
}

std::expected<std::filesystem::path, std::error_code> held_path(NativeHandle held) {
    return std::filesystem::path("/proc/self/fd") / std::to_string(held);
}

}  // namespace orvanel::system
