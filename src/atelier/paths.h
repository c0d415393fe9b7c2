// Turning path texts from the site into canonical paths before the folder scope sees them.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvanel::atelier {

// The canonical form of an existing file or folder: links followed, "." and ".." removed, a
// relative text taken from the current folder. Fails with the system's message.
std::expected<std::filesystem::path, std::string> resolve_existing(std::string_view text);

// The canonical form of a file that may not exist yet, in folders that may not exist yet: the
// nearest existing ancestor is resolved and the missing components are appended to it.
std::expected<std::filesystem::path, std::string> resolve_new(std::string_view text);

// A file name's extension: the text after its last dot, unless that dot starts the name.
std::string extension_of(const std::filesystem::path& path);

}  // namespace orvanel::atelier
