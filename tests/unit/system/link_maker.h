// Links for the tests of work below a folder, made the way the system makes them.
#pragma once

#include <filesystem>

namespace orvanel::test {

enum class LinkKind {
    file,    // a symbolic link to a file (or to nothing)
    folder,  // a link to a folder: a symbolic link on POSIX, a junction on Windows
};

// Puts a link to `target` at `at`. False when this system makes no such link (Wine 8 makes
// neither symbolic links nor junctions: it answers success and makes nothing, or refuses).
bool make_link(const std::filesystem::path& target, const std::filesystem::path& at, LinkKind kind);

}  // namespace orvanel::test
