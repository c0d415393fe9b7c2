#include "scope/folder_scope.h"
#include "system/beneath.h"
#include "system/path_text.h"

namespace orvanel::scope {
namespace {

namespace fs = std::filesystem;

// The outermost folder above `canonical` that the scope allows with every folder between them:
// a walk down from it to `canonical` never passes through anything the scope does not allow.
fs::path top_of_pick(const fs::path& canonical, const FolderCheck& folder_allowed) {
    fs::path top = canonical;
    while (top.has_relative_path() && folder_allowed(top.parent_path()))
        top = top.parent_path();
    return top;
}

}  // namespace

std::expected<ScopedEntry, std::error_code> open_scoped_entry(const fs::path& canonical,
                                                              const FolderCheck& folder_allowed,
                                                              FoldersOnTheWay folders) {
    if (!canonical.is_absolute())
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    if (!canonical.has_relative_path()) {  // the root folder itself
        auto root = system::open_without_links(canonical, system::OpenIntent::folder);
        if (!root)
            return std::unexpected(root.error());
        return ScopedEntry{std::move(*root), "."};
    }
    const fs::path top = top_of_pick(canonical, folder_allowed);
    std::string name = system::path_to_utf8(canonical.filename());
    if (top == canonical) {
        // The pick itself: its own folder lies outside the scope and is only held to name it.
        auto holder =
            system::open_without_links(canonical.parent_path(), system::OpenIntent::folder);
        if (!holder)
            return std::unexpected(holder.error());
        return ScopedEntry{std::move(*holder), std::move(name)};
    }
    auto top_folder = system::open_without_links(top, system::OpenIntent::folder);
    if (!top_folder)
        return std::unexpected(top_folder.error());
    const fs::path below = canonical.parent_path().lexically_relative(top);
    auto holder = folders == FoldersOnTheWay::made
                      ? system::make_folders_beneath(top_folder->get(), below)
                      : system::open_beneath(top_folder->get(), below, system::OpenIntent::folder);
    if (!holder)
        return std::unexpected(holder.error());
    return ScopedEntry{std::move(*holder), std::move(name)};
}

std::expected<system::Descriptor, std::error_code> open_scoped_folder(
    const fs::path& canonical, const FolderCheck& folder_allowed) {
    auto entry = open_scoped_entry(canonical, folder_allowed);
    if (!entry)
        return std::unexpected(entry.error());
    auto folder = system::open_beneath(entry->folder.get(), system::path_from_utf8(entry->name),
                                       system::OpenIntent::folder);
    if (!folder)
        return std::unexpected(folder.error());
    return std::move(*folder);
}

}  // namespace orvanel::scope
