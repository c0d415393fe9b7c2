// Work on the entries of a folder held open (system/beneath.h opens it): each entry is named in
// that folder, never again by a path, so a folder swapped for a link meanwhile cannot send the
// work anywhere else. Names are UTF-8.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

// Whether something is at `path`, a final link counting as itself whatever it points at. By
// path, for a check before the work that reaches the place through a held folder.
bool occupied(const std::filesystem::path& path);

// Moves the entry `from` of `from_folder` to the name `to` in `to_folder` without ever replacing
// what is there (file_exists then). Across volumes it fails with cross_device_link.
std::expected<void, std::error_code> move_without_replacing(NativeHandle from_folder,
                                                            const std::string& from,
                                                            NativeHandle to_folder,
                                                            const std::string& to);

// Removes the file (or link, as itself) `name` of `folder`.
std::expected<void, std::error_code> remove_entry(NativeHandle folder, const std::string& name);

// Whether `name` in `folder` names something, links followed.
bool entry_exists(NativeHandle folder, const std::string& name);

// A second handle of what `handle` has open, not passed on to programs this one starts.
std::expected<Descriptor, std::error_code> duplicate(NativeHandle handle);

// Copies everything from the read position of `from` to `to`.
std::expected<void, std::error_code> copy_contents(NativeHandle from, NativeHandle to);

}  // namespace orvanel::system
