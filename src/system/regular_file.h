// Reading a small file of this program's own by its path.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvanel::system {

// The content of `file` when it is a regular file of at most `limit` bytes. A link, a pipe or a
// device in its place is not followed, waited on or read (invalid_argument); a longer file fails
// with file_too_large, a missing one with no_such_file_or_directory.
std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& file,
                                                              std::size_t limit);

}  // namespace orvanel::system
