// Installs a verified release package the way the running copy was installed.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "update/update.h"

namespace orvanel::update {

// deb and rpm: "pkexec orvanel-install-update" (the helper the package ships, which runs
// "dpkg -i" or "rpm -U" once the release's dependencies are found present). The helper gets the
// package as a sealed memory file of this process, named /proc/<pid>/fd/<n>, so it installs
// exactly `package`. AppImage: the package replaces the running AppImage file in one rename,
// with that file's mode.
// msi and nsis (Windows): the installer is started on a file that holds `package` and that
// nobody can change while this process runs ("msiexec /i <file> /qn", "<file> /S"), and
// returns once it runs. The running program's files are replaced after this process has
// ended, and the installer starts the new copy (install_windows.cpp).
std::expected<void, std::string> install_package(const RunningCopy& copy, std::string_view package);

}  // namespace orvanel::update
