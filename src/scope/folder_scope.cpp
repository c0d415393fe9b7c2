/*
 * Holds the user's picks in a State shared between a FolderScope and the checks it hands out, and
 * decides whether a path falls under one of them. Paths are compared as they are written, with no
 * look at the disk, so callers must resolve links before asking. Adding a pick takes save_order
 * first and picks_guard inside it; the file is then written from a snapshot with picks_guard
 * released, so checks do not wait for the disk.
 */
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "scope/folder_scope.h"
#include "scope/scope_file.h"
#include "system/path_text.h"
#include "system/user_folders.h"

namespace orvanel::scope {
namespace {

// True when `path` is `folder` itself or lies below it, compared component by component as
// text: no pattern syntax, so "*", "[" and leading dots are ordinary characters.
using NativeText = std::filesystem::path::string_type;
constexpr auto kSeparator = std::filesystem::path::preferred_separator;

bool is_within(const NativeText& path, const NativeText& folder) {
    if (!path.starts_with(folder))
        return false;
    if (path.size() == folder.size())
        return true;
    // A shared prefix is not enough: "/home/ann" must not cover "/home/anna", so a separator has
    // to follow. A root such as "/" already ends in one.
    return folder.ends_with(kSeparator) || path[folder.size()] == kSeparator;
}

bool covers(const Pick& pick, const std::filesystem::path& path) {
    const NativeText& target = path.native();
    const NativeText& picked = pick.path.native();
    switch (pick.kind) {
        case PickKind::file:
            return target == picked;
        case PickKind::folder_recursive:
            return is_within(target, picked);
        case PickKind::folder_children:
            // With "/a" picked, "/a/b" is covered and "/a/b/c" is not, as its parent is "/a/b".
            return target == picked || (path.has_parent_path() && path.parent_path() == pick.path);
    }
    return false;
}

// Without this, "/a/../b" would pass the prefix test for a pick of "/a". A trailing separator
// yields an empty component, so "/a/" is refused too. Only the form is checked, not whether links
// were followed.
bool is_canonical_form(const std::filesystem::path& path) {
    if (!path.is_absolute())
        return false;
    for (const auto& component : path)
        if (component.empty() || component == "." || component == "..")
            return false;
    return true;
}

}  // namespace

struct FolderScope::State {
    std::optional<std::filesystem::path> store_file;  // none: kept in memory only
    std::string store_problem;  // set when the stored file must not be written over
    std::mutex save_order;      // one save at a time, in the order of the changes
    mutable std::shared_mutex picks_guard;
    std::vector<Pick> picks;

    bool allows(const std::filesystem::path& path) const {
        if (!is_canonical_form(path))
            return false;
        std::shared_lock lock(picks_guard);
        return std::any_of(picks.begin(), picks.end(),
                           [&](const Pick& pick) { return covers(pick, path); });
    }
};

FolderScope::FolderScope() : state_(std::make_shared<State>()) {}

FolderScope::FolderScope(std::filesystem::path store_file) : FolderScope() {
    auto loaded = load_picks(store_file);
    if (loaded)
        state_->picks = std::move(*loaded);
    else
        state_->store_problem = loaded.error();
    // Moved last, since load_picks still needs the path. It is set even after a failed load, so
    // that add_pick reports store_problem instead of acting as a scope kept in memory.
    state_->store_file = std::move(store_file);
}

std::expected<void, std::string> FolderScope::add_pick(const std::filesystem::path& path,
                                                       PickKind kind) {
    auto canonical = resolve_existing(system::path_to_utf8(path));
    if (!canonical)
        return std::unexpected(system::path_to_utf8(path) + ": " + canonical.error());
    Pick pick{std::move(*canonical), kind};

    // Held until the save is done; otherwise an older snapshot could be written after a newer one
    // and drop a pick from the file.
    std::lock_guard order(state_->save_order);
    std::vector<Pick> snapshot;
    {
        std::unique_lock lock(state_->picks_guard);
        // A pick already in the list counts as success and writes nothing; the same path with
        // another kind may be a separate pick.
        if (std::find(state_->picks.begin(), state_->picks.end(), pick) != state_->picks.end())
            return {};
        state_->picks.push_back(std::move(pick));
        snapshot = state_->picks;
    }
    if (!state_->store_file)
        return {};
    // The pick is already in the list and counts for this run, but the stored file is left as it
    // is.
    if (!state_->store_problem.empty())
        return std::unexpected(state_->store_problem);
    return save_picks(*state_->store_file, snapshot);
}

bool FolderScope::is_allowed(const std::filesystem::path& canonical_path) const {
    return state_->allows(canonical_path);
}

FolderCheck FolderScope::folder_check() const {
    // Captures the state rather than `this`, so the check outlives the scope object and also sees
    // picks added later.
    return [state = std::shared_ptr<const State>(state_)](const std::filesystem::path& path) {
        return state->allows(path);
    };
}

std::expected<std::filesystem::path, std::string> folder_scope_file(std::string_view identifier) {
    const auto folder = system::app_data_folder(identifier);
    if (!folder)
        return std::unexpected("no home folder to keep the folder scope in");
    return *folder / "folder-scope.json";
}

}  // namespace orvanel::scope
