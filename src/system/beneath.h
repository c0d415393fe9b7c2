// Reaching files below a folder through handles only. A name is looked up in a folder held
// open, never again by path, and no link is followed on the way: a folder swapped for a link
// between a check and the use cannot lead anywhere else. On Windows every reparse point counts
// as a link (symbolic links, junctions, mount points and the rest).
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "system/descriptor.h"

namespace orvanel::system {

// What an entry below a folder is opened for.
enum class OpenIntent {
    entry,      // the entry itself, of any kind, only held (to name or inspect it)
    folder,     // a folder, held to work below it or to list it
    read,       // an existing file, to read
    write,      // a file to write, made when it is missing
    write_new,  // a new file to write; one that exists already fails (file_exists)
};

// Errors are the system's own, comparable with std::errc: a link on the way or at the end is
// too_many_symbolic_link_levels, a climb out of the folder (".." or an absolute path)
// cross_device_link, a file where a folder was expected not_a_directory.

// Opens `relative` below the folder `base` for `intent`. Every component is a plain name (""
// and "." name `base` itself; ".." is refused), and none of them may be a link, the last one
// included. A file made here gets the default permissions (0666 before the umask on POSIX).
std::expected<Descriptor, std::error_code> open_beneath(NativeHandle base,
                                                        const std::filesystem::path& relative,
                                                        OpenIntent intent);

// The same, one open per component that follows no link: what open_beneath does on a Linux
// kernel without openat2, and the only way on Windows. Callable directly so that both ways are
// tested.
std::expected<Descriptor, std::error_code> open_beneath_by_steps(
    NativeHandle base, const std::filesystem::path& relative, OpenIntent intent);

// Opens an absolute path from the root folder (on Windows, its volume's root), following no
// link on the way.
std::expected<Descriptor, std::error_code> open_without_links(const std::filesystem::path& absolute,
                                                              OpenIntent intent);

// Opens the folder `relative` below `base`, making the folders that are missing (with the
// default permissions), following no link. A name that exists but is no folder fails
// (not_a_directory).
std::expected<Descriptor, std::error_code> make_folders_beneath(
    NativeHandle base, const std::filesystem::path& relative);

// How open_contents_beneath opens a file's contents.
enum class ContentsIntent {
    read,   // an existing file
    write,  // an existing file, that it may be written; neither made nor emptied
};

// Opens the regular file named `name` (one plain name) in the folder `folder` for its contents.
// Anything else fails without waiting on it (a pipe with no writer, a device): a folder with
// is_a_directory, a pipe, device or socket with invalid_argument, a link with
// too_many_symbolic_link_levels.
std::expected<Descriptor, std::error_code> open_contents_beneath(NativeHandle folder,
                                                                 const std::string& name,
                                                                 ContentsIntent intent);

// Makes the folder named `name` (one plain name) in `folder`, with the default permissions;
// file_exists when something of any kind is there.
std::expected<void, std::error_code> make_folder_beneath(NativeHandle folder,
                                                         const std::string& name);

// Opens what the entry `name` (one plain name) of `folder` leads to, following the links there,
// only held: to name it (held_path) and describe it (entry_info) through the one handle, so that
// the place a check is made on and the entry described cannot differ.
std::expected<Descriptor, std::error_code> open_link_target(NativeHandle folder,
                                                            const std::string& name);

// Asked, with an entry's path below the top of a tree, before a tree walk touches that entry.
using EntryCheck = std::function<bool(const std::filesystem::path& below)>;

// The error of a tree walk whose EntryCheck said no.
std::error_code entry_refused();

// Walks the entry `name` of the folder `folder` and everything below it without following a
// link and asks `may_touch` about every entry below it (not about `name` itself). Fails with
// entry_refused() at the first entry it refuses, or with the system's error.
std::expected<void, std::error_code> check_tree(NativeHandle folder, const std::string& name,
                                                const EntryCheck& may_touch);

// Removes the entry `name` of `folder` with everything below it. Folders are entered by handle
// and links are removed as links, never followed; `may_touch` is asked before each entry below
// is removed. Fails with entry_refused() or the system's error of the first failure.
std::expected<void, std::error_code> remove_tree(NativeHandle folder, const std::string& name,
                                                 const EntryCheck& may_touch);

// The names in the folder open as `folder` ("." and ".." left out), in the order the system
// gives them, in UTF-8.
std::expected<std::vector<std::string>, std::error_code> folder_names(NativeHandle folder);

// The plain names of `relative`, "" and "." dropped; a climb out (".." or an absolute path) is
// refused with cross_device_link.
std::expected<std::vector<std::filesystem::path>, std::error_code> names_below(
    const std::filesystem::path& relative);

}  // namespace orvanel::system
