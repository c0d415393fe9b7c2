/*
 * Makes a symbolic link for either kind; a failed creation throws, so false is not returned.
 */
#include <filesystem>

#include "unit/system/link_maker.h"

namespace orvanel::test {

bool make_link(const std::filesystem::path& target, const std::filesystem::path& at, LinkKind) {
    std::filesystem::create_symlink(target, at);
    return true;
}

}  // namespace orvanel::test
