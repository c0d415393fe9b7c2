// The canonical form of an existing file or folder, as the system itself names it.
#pragma once

#include <expected>
#include <filesystem>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

// Links followed, "." and ".." removed, a relative path taken from the current folder. On
// Windows the entry is opened (links and junctions followed) and its final path name asked for,
// with every component as the file system stores it, case included; the system's verbatim
// prefix "\\?\" is left off ("C:\...", "\\server\share\..."), since the standard library's
// paths here do not take it as a root. Fails when the entry does not exist or cannot be opened.
std::expected<std::filesystem::path, std::error_code> canonical_path(
    const std::filesystem::path& path);

// A path that names the folder or file held open as `held` for as long as it is held: on Linux
// /proc/self/fd/<descriptor>, which the system resolves to that very entry; on Windows its final
// path name.
std::expected<std::filesystem::path, std::error_code> held_path(NativeHandle held);

}  // namespace orvanel::system
