// Paths made from text and lists of folders: the site's and the catalogue's texts are UTF-8
// whatever the system's own encoding of file names, and a list such as PATH is split with the
// system's own separator.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::system {

// How the system writes a path: POSIX has one root, "/", and one separator; Windows has drive
// roots ("C:/"), shares ("//server/share/") and the verbatim prefix ("\\?\"), and takes "\" as
// well as "/" between names.
enum class PathStyle { posix, windows };
#ifdef _WIN32
inline constexpr PathStyle kSystemPathStyle = PathStyle::windows;
#else
inline constexpr PathStyle kSystemPathStyle = PathStyle::posix;
#endif

// The path that UTF-8 `text` names. On POSIX the bytes stay as they are (names that are not UTF-8
// included); where the system's names are UTF-16 they are converted.
std::filesystem::path path_from_utf8(std::string_view text);

// The text of `path` for the site, a JSON document or a program's argument: on POSIX the bytes
// as they are; where the system's names are UTF-16, UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string path_to_utf8(const std::filesystem::path& path);

// The folders of a search list such as PATH, in order, split at the system's list separator
// (':' on POSIX). An empty entry stays an empty path: the caller decides what it means.
std::vector<std::filesystem::path> split_path_list(std::string_view list);

// `folders` joined into one search list with the system's separator, as a program reading such a
// list splits it again: on POSIX a folder whose name holds ':' cannot be written into it; on
// Windows one holding ';' is put between double quotes, and one holding '"' cannot. Nothing when
// a folder cannot be written.
std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders);

// The length in bytes (UTF-16 units on Windows) of the longest path the system can still open.
std::size_t longest_path();

}  // namespace orvanel::system
