// Installs a verified release package the way the running copy was installed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update/update.h"

namespace orvanel::update {

// deb and rpm: "pkexec orvanel-install-update PACKAGE SIGNATURE" (the helper the package ships,
// which checks `signature`, the release's minisign signature, with the release key built into
// it, and that the release is newer, then runs "dpkg -i" or "rpm -U" once the release's
// dependencies are found present). The helper gets the package and the signature as sealed
// memory files of this process, named /proc/<pid>/fd/<n>, so it checks and installs exactly
// `package`. AppImage: the package replaces the running AppImage file in one rename,
// with that file's mode.
// msi and nsis (Windows): the installer is started on a file that holds `package` and that
// nobody can change while this process runs ("msiexec /i <file> /qn", "<file> /S"), and
// returns once it runs. The running program's files are replaced after this process has
// ended, and the installer starts the new copy (install_windows.cpp).
// The AppImage and the Windows installers run as the user, with no more rights than this
// process: they rely on the check the updater made, and do not read `signature`.
std::expected<void, std::string> install_package(const RunningCopy& copy, std::string_view package,
                                                 std::string_view signature);

}  // namespace orvanel::update
