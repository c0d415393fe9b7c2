#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "system/pinned_file.h"
#include "system/process.h"
#include "system/program_paths.h"
#include "update/install.h"

namespace orvanel::update {

namespace {

// The installer takes the name of the program to start after the install on its command line,
// where msiexec has its own quoting rules: a plain file name needs none.
bool plain_file_name(const std::string& name) {
    return !name.empty() && std::ranges::all_of(name, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

// The runner takes UTF-8; a path's string() would be the system's ANSI code page.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

struct InstallerRun {
    std::string program;
    std::vector<std::string> arguments;
};

// Unattended, no reboot; the installer starts `restart` from the install folder when done.
InstallerRun installer_run(PackageKind kind, const std::filesystem::path& package,
                           const std::string& restart) {
    if (kind == PackageKind::msi) {
        return {utf8(system::system_program("msiexec.exe")),
                {"/i", utf8(package), "/qn", "/norestart", "RESTART_PROGRAM=" + restart}};
    }
    return {utf8(package), {"/S", "/RESTART=" + restart}};
}

}  // namespace

std::expected<void, std::string> install_package(const RunningCopy& copy, std::string_view package,
                                                 std::string_view) {
    if (copy.kind != PackageKind::msi && copy.kind != PackageKind::nsis) {
        return std::unexpected(
            "this copy was not installed by an MSI or NSIS installer, so it cannot be updated");
    }
    const std::string restart = utf8(copy.program.filename());
    if (!plain_file_name(restart))
        return std::unexpected("cannot name the program " + utf8(copy.program) + " to restart");
    auto file = system::pin_file(
        copy.kind == PackageKind::msi ? "orvanel-update.msi" : "orvanel-update-setup.exe", package);
    if (!file)
        return std::unexpected("cannot store the package: " + file.error());
    const InstallerRun run = installer_run(copy.kind, file->path(), restart);
    if (auto started = system::start_process(run.program, run.arguments); !started)
        return std::unexpected("cannot start the installer: " + started.error());
    // The installer reads the file after this process has ended (it must, to replace the
    // program's files); until then nobody can change it.
    file->hold_until_exit();
    return {};
}

}  // namespace orvanel::update
