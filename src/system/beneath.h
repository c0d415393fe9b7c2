// Reaching files below a folder through descriptors only. A name is looked up in a folder held
// open, never again by path, and no link is followed on the way: a folder swapped for a link
// between a check and the use cannot lead anywhere else.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "system/descriptor.h"

namespace orvanel::system {

// Opens `relative` below the folder `base` with open(2)'s `flags` (`mode` when they create).
// Every component is a plain name ("" and "." name `base` itself; ".." is refused), and none of
// them may be a link, the last one included (ELOOP). Fails with the errno value.
std::expected<Descriptor, int> open_beneath(int base, const std::filesystem::path& relative,
                                            int flags, mode_t mode = 0);

// The same, one openat(O_NOFOLLOW) per component: what open_beneath does on a kernel without
// openat2. Callable directly so that both ways are tested.
std::expected<Descriptor, int> open_beneath_by_steps(int base,
                                                     const std::filesystem::path& relative,
                                                     int flags, mode_t mode = 0);

// Opens an absolute path from the root folder, following no link on the way.
std::expected<Descriptor, int> open_without_links(const std::filesystem::path& absolute, int flags);

// Opens the folder `relative` below `base`, making the folders that are missing (mode 0777
// before the umask), following no link. A name that exists but is no folder fails (ENOTDIR).
std::expected<Descriptor, int> make_folders_beneath(int base,
                                                    const std::filesystem::path& relative);

// Asked, with an entry's path below the top of a tree, before a tree walk touches that entry.
using EntryCheck = std::function<bool(const std::filesystem::path& below)>;

// The error of a tree walk whose EntryCheck said no.
inline constexpr int kEntryRefused = -1;

// Walks the entry `name` of the folder `folder` and everything below it without following a
// link and asks `may_touch` about every entry below it (not about `name` itself). Fails with
// kEntryRefused at the first entry it refuses, or with an errno value.
std::expected<void, int> check_tree(int folder, const std::string& name,
                                    const EntryCheck& may_touch);

// Removes the entry `name` of `folder` with everything below it. Folders are entered by
// descriptor and links are removed as links, never followed; `may_touch` is asked before each
// entry below is removed. Fails with kEntryRefused or the errno value of the first failure.
std::expected<void, int> remove_tree(int folder, const std::string& name,
                                     const EntryCheck& may_touch);

// The names in the folder open as `folder` ("." and ".." left out), in the order the system
// gives them.
std::expected<std::vector<std::string>, int> folder_names(int folder);

}  // namespace orvanel::system
