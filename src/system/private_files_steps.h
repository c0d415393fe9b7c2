// The steps making a private temporary folder (make_temporary_folder, private_files.cpp) asks of
// each system (posix/private_files.cpp, windows/private_files.cpp): where it goes, how it is
// named and how often a taken name is tried again are written once.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system::temporary_folder {

// Makes the folder `path`, private to this user: true when made, false when the name is taken
// (by anything, of anyone), or the system's error.
std::expected<bool, std::error_code> make(const std::filesystem::path& path);

// Holds the folder just made at `path` by a handle that followed no link; fails when a link
// or anything but a plain folder stands there by now.
std::expected<Descriptor, std::error_code> hold(const std::filesystem::path& path);

// Removes the empty folder just made at `path`, when holding it failed.
void remove(const std::filesystem::path& path);

}  // namespace orvanel::system::temporary_folder
