// The steps a tree walk (check_tree and remove_tree, beneath.cpp) asks of each system
// (posix/beneath.cpp, windows/beneath.cpp): the walk itself, its order, its question before
// every entry and where it stops, is written once.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "system/descriptor.h"

namespace orvanel::system::tree_walk {

// A name as the system spells it (bytes on POSIX, UTF-16 on Windows).
using Name = std::filesystem::path::string_type;

// An entry of a folder, looked at without following a link.
struct Entry {
    Descriptor held;      // what the system holds it by to enter or remove it (POSIX: nothing)
    bool folder = false;  // a folder itself, neither a link nor a reparse point: walked into
};

// The UTF-8 name of the walk's top as the system spells it.
Name native_name(const std::string& name);

// The names in `folder` ("." and ".." left out), all read before the walk touches any: removing
// entries while the folder is being read could skip some.
std::expected<std::vector<Name>, std::error_code> names_in(NativeHandle folder);

// Looks at the entry `name` of `folder` without following it, held for removal when
// `to_remove`.
std::expected<Entry, std::error_code> look_at(NativeHandle folder, const Name& name,
                                              bool to_remove);

// Opens the folder `entry` (the entry `name` of `folder`) to walk below it.
std::expected<Descriptor, std::error_code> enter(NativeHandle folder, const Name& name,
                                                 const Entry& entry);

// Removes `entry` (the entry `name` of `folder`; a folder once it is empty), a link as a link.
std::expected<void, std::error_code> remove(NativeHandle folder, const Name& name, Entry& entry);

}  // namespace orvanel::system::tree_walk
