/*
 * Holds the parts of the tree and path handling that make no system call: the error for a refused
 * entry, and the splitting of a relative path into plain names.
 */
#include "system/beneath.h"

namespace orvanel::system {
namespace {

class TreeWalkCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "tree walk"; }
    std::string message(int) const override { return "an entry below is not to be touched"; }
};

}  // namespace

std::error_code entry_refused() {
    // Error codes compare equal only when they refer to the same category object, so a single
    // static one serves every call.
    static const TreeWalkCategory category;
    return {1, category};
}

std::expected<std::vector<std::filesystem::path>, std::error_code> names_below(
    const std::filesystem::path& relative) {
    if (relative.has_root_path())
        return std::unexpected(std::make_error_code(std::errc::cross_device_link));
    std::vector<std::filesystem::path> names;
    for (const auto& part : relative) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..")  // what openat2 answers for a climb out of the base
            return std::unexpected(std::make_error_code(std::errc::cross_device_link));
        names.push_back(part);
    }
    return names;
}

}  // namespace orvanel::system
