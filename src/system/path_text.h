// Paths made from text and lists of folders: the site's and the catalogue's texts are UTF-8
// whatever the system's own encoding of file names, and a list such as PATH is split with the
// system's own separator.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::system {

// The path that UTF-8 `text` names. On POSIX the bytes stay as they are (names that are not UTF-8
// included); where the system's names are UTF-16 they are converted.
std::filesystem::path path_from_utf8(std::string_view text);

// The folders of a search list such as PATH, in order, split at the system's list separator
// (':' on POSIX). An empty entry stays an empty path: the caller decides what it means.
std::vector<std::filesystem::path> split_path_list(std::string_view list);

}  // namespace orvanel::system
