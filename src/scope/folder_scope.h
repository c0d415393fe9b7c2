// The folder scope: the files and folders the user picked, and the work below a pick. The
// jobs, the shell's file commands and its open dialog all check paths through it. This is the
// module's public surface; scope_file.h is internal.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::scope {

// The folder-scope check: canonical path -> allowed or not. Called from job workers.
using FolderCheck = std::function<bool(const std::filesystem::path&)>;

// The canonical form of an existing file or folder: links followed, "." and ".." removed, a
// relative text taken from the current folder. Fails with the system's message.
std::expected<std::filesystem::path, std::string> resolve_existing(std::string_view text);

// The canonical form of a file that may not exist yet, in folders that may not exist yet: the
// nearest existing ancestor is resolved and the missing components are appended to it. The last
// component is never followed, even when it is a link.
std::expected<std::filesystem::path, std::string> resolve_new(std::string_view text);

// The canonical form of the longest leading part of `text` that exists (the whole text when it
// does): where a path that does not resolve would lie. Fails when even that cannot be resolved.
std::expected<std::filesystem::path, std::string> nearest_existing(std::string_view text);

// An entry of the folder scope reached through descriptors: the folder that holds it, opened by
// walking down from the top of its pick without following a link, and its name in that folder.
// Work on it through the folder (system/beneath.h, system/folder_entry.h), following no link: a
// folder on the way that is swapped for a link after the check then fails the walk instead of
// leading out of the scope.
struct ScopedEntry {
    system::Descriptor folder;
    std::string name;  // UTF-8; "." when the entry is the root folder itself
};

// Whether the walk to a scoped entry makes the folders that are missing on the way.
enum class FoldersOnTheWay { existing, made };

// Opens the folder holding `canonical`, a path the scope allows (check it first). Fails with
// the system's error: too_many_symbolic_link_levels where a link now stands on the way,
// no_such_file_or_directory where a folder is missing.
std::expected<ScopedEntry, std::error_code> open_scoped_entry(
    const std::filesystem::path& canonical, const FolderCheck& folder_allowed,
    FoldersOnTheWay folders = FoldersOnTheWay::existing);

// Opens the folder `canonical` itself (held only), a path the scope allows, the same way;
// not_a_directory when it is no folder.
std::expected<system::Descriptor, std::error_code> open_scoped_folder(
    const std::filesystem::path& canonical, const FolderCheck& folder_allowed);

// How far a pick of the open dialog reaches.
enum class PickKind {
    folder_recursive,  // the folder and everything below it
    folder_children,   // the folder and the entries directly inside it
    file,              // that one file
};

// The folder scope: the files and folders the user picked. One instance lives as long as the
// window; jobs reach it only through folder_check(). Safe to read from job workers while
// another thread adds picks.
class FolderScope {
  public:
    // An empty scope kept in memory only.
    FolderScope();
    // The scope kept in `store_file`: read now, written again after every change. A missing
    // file is an empty scope; an unreadable or corrupt one is renamed aside (".corrupt" suffix)
    // and the scope starts empty.
    explicit FolderScope(std::filesystem::path store_file);

    // Adds `path` (resolved to its canonical form first) and saves the scope. The pick counts
    // even when saving fails; the error then says why it was not saved.
    std::expected<void, std::string> add_pick(const std::filesystem::path& path, PickKind kind);

    // True when a pick covers `canonical_path`. Paths that are not absolute and canonical in
    // form (no "." or ".." component) are never allowed.
    bool is_allowed(const std::filesystem::path& canonical_path) const;

    // The check handed to jobs; it stays valid after this object is gone.
    FolderCheck folder_check() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// The file that keeps the user's picks: "folder-scope.json" in the data folder
// (system/user_folders.h) of the running program's identifier ("com.orvanel.app"; a copy that
// keeps its data apart, as the development copy does, has its own identifier and so its own picks).
std::expected<std::filesystem::path, std::string> folder_scope_file(std::string_view identifier);
}  // namespace orvanel::scope
