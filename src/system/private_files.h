// Folders and files of this user that no one else may have made or may open: a program's state
// that another user could otherwise plant or take (an office profile, its lock, a work folder).
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

// The error of a folder or file that is there but not private to this user (another user's,
// open to others, a link in its place).
std::error_code not_private();

// Where this user's private entry named `name` lives. POSIX: the runtime folder
// (XDG_RUNTIME_DIR, an absolute path), which belongs to the user alone; without one the
// temporary folder, shared by everyone, so there the name gets "-<user id>" and one user's entry
// never stands in another's way. Windows: the user's local data folder, closed to other users.
std::expected<std::filesystem::path, std::error_code> private_location(std::string_view name);

// Makes `folder` private to this user when missing (0700 on POSIX), and checks what is there.
std::expected<void, std::error_code> make_private_folder(const std::filesystem::path& folder);

// Opens the file `path` for reading and writing, made private when missing (0600 on POSIX); one
// that someone else could open fails with not_private(). A link in its place is not followed.
std::expected<Descriptor, std::error_code> open_private_file(const std::filesystem::path& path);

// A new folder, private to this user, in the temporary folder, named `prefix` and six random
// characters; with its handle, which follows no link.
struct TemporaryFolder {
    std::filesystem::path path;
    Descriptor folder;
};
std::expected<TemporaryFolder, std::error_code> make_temporary_folder(std::string_view prefix);

}  // namespace orvanel::system
