/*
 * Walks a folder tree depth first through open handles, either to check every entry or to remove
 * it, and splits relative paths into plain names. check_tree() and remove_tree() start the same
 * pair of functions, which call each other: walk_entry() handles one entry and walk_below() the
 * contents of a folder. The path carried along serves only to ask the caller's EntryCheck; the
 * system steps work with a folder handle and a single name. The first refusal or error ends the
 * whole walk and is passed up unchanged.
 */
#include "system/beneath.h"

#include "system/beneath_steps.h"

namespace orvanel::system {
namespace {

class TreeWalkCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "tree walk"; }
    std::string message(int) const override { return "an entry below is not to be touched"; }
};

enum class Walk { check, remove };

std::expected<void, std::error_code> walk_below(NativeHandle folder,
                                                const std::filesystem::path& below,
                                                const EntryCheck& may_touch, Walk walk);

// One entry of a tree walk: a folder is entered through a handle opened without following a
// link, anything else (a link included) is an end.
std::expected<void, std::error_code> walk_entry(NativeHandle folder, const tree_walk::Name& name,
                                                const std::filesystem::path& below,
                                                const EntryCheck& may_touch, Walk walk) {
    auto entry = tree_walk::look_at(folder, name, walk == Walk::remove);
    if (!entry)
        return std::unexpected(entry.error());
    // The contents go first, so that a folder is empty when its own removal comes. Its handle is
    // scoped to this block and is gone by then.
    if (entry->folder) {
        const auto inner = tree_walk::enter(folder, name, *entry);
        if (!inner)
            return std::unexpected(inner.error());
        if (auto done = walk_below(inner->get(), below, may_touch, walk); !done)
            return done;
    }
    if (walk == Walk::check)
        return {};
    return tree_walk::remove(folder, name, *entry);
}

std::expected<void, std::error_code> walk_below(NativeHandle folder,
                                                const std::filesystem::path& below,
                                                const EntryCheck& may_touch, Walk walk) {
    // The names are collected before the first entry is touched, so removals do not disturb the
    // listing.
    const auto names = tree_walk::names_in(folder);
    if (!names)
        return std::unexpected(names.error());
    for (const tree_walk::Name& name : *names) {
        const std::filesystem::path entry = below / name;
        // Asked before the entry is opened, so a refused folder is never entered. In a removal,
        // entries handled before the refusal are already gone; a caller that wants all or nothing
        // runs check_tree() first.
        if (!may_touch(entry))
            return std::unexpected(entry_refused());
        if (auto done = walk_entry(folder, name, entry, may_touch, walk); !done)
            return done;
    }
    return {};
}

}  // namespace

std::error_code entry_refused() {
    // Error codes compare categories by address, so there has to be a single object that outlives
    // every code made from it. The value 1 is not zero, which makes the code count as an error.
    static const TreeWalkCategory category;
    return {1, category};
}

std::expected<std::vector<std::filesystem::path>, std::error_code> names_below(
    const std::filesystem::path& relative) {
    // Wider than a test for an absolute path: on Windows it also catches "C:x" and "\x".
    if (relative.has_root_path())
        return std::unexpected(std::make_error_code(std::errc::cross_device_link));
    std::vector<std::filesystem::path> names;
    for (const auto& part : relative) {
        // "a/./b/" comes apart as "a", ".", "b" and "", which leaves "a" and "b".
        if (part.empty() || part == ".")
            continue;
        if (part == "..")  // what openat2 answers for a climb out of the base
            return std::unexpected(std::make_error_code(std::errc::cross_device_link));
        names.push_back(part);
    }
    return names;
}

std::expected<void, std::error_code> check_tree(NativeHandle folder, const std::string& name,
                                                const EntryCheck& may_touch) {
    return walk_entry(folder, tree_walk::native_name(name), {}, may_touch, Walk::check);
}

// The empty path is the top of the tree, so the entry "a/b" under `name` is asked about as "a/b".
// `name` itself is removed last, without being asked about.
std::expected<void, std::error_code> remove_tree(NativeHandle folder, const std::string& name,
                                                 const EntryCheck& may_touch) {
    return walk_entry(folder, tree_walk::native_name(name), {}, may_touch, Walk::remove);
}

}  // namespace orvanel::system
