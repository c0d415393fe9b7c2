/*
 * Helps the package tests build shell commands, find the built packages and ask dpkg and /proc
 * about the machine. A test that installs orvanel holds an InstallsPackage meanwhile: its
 * constructor sets a message if the test can't go ahead, and its destructor purges the package
 * only if neither message was set.
 */
#include "support.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <sstream>

namespace orvanel::package_test {
namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) {
        // A single-quoted shell string can't hold a quote, so it is closed, an escaped quote added
        // and it is reopened: it's becomes 'it'\''s'.
        if (c == '\'') {
            result += "'\\''";
        } else {
            result += c;
        }
    }
    return result + "'";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Blank lines are dropped, so indexes and counts are of non-empty lines.
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

fs::path deb_package() {
    return fs::path(OV_PACKAGE_DIST) / ("orvanel_" + std::string(kVersion) + "_amd64.deb");
}

fs::path rpm_package() {
    return fs::path(OV_PACKAGE_DIST) / ("orvanel-" + std::string(kVersion) + "-1.x86_64.rpm");
}

std::optional<std::string> installed_version() {
    const test::ProgramRun query = run("dpkg-query -W -f='${db:Status-Status} ${Version}' orvanel");
    // A package removed with its configuration left behind is still known to dpkg, but counts as
    // not installed here.
    if (query.exit_code != 0 || !query.output.starts_with("installed "))
        return std::nullopt;
    return query.output.substr(query.output.find(' ') + 1);
}

InstallsPackage::InstallsPackage() {
    if (::geteuid() != 0) {
        lacking_ = "installs and removes the package orvanel, which needs root";
        return;
    }
    const test::ProgramRun query = run("dpkg-query -W -f='${db:Status-Abbrev}' orvanel");
    // Leftover configuration ("rc") refuses too, since the final purge would delete it.
    if (query.exit_code == 0 && !query.output.starts_with("un")) {
        refusal_ = "the package orvanel is on this machine (" + query.output +
                   "): the package tests install and remove it, so remove it first (apt-get purge "
                   "orvanel)";
    }
}

InstallsPackage::~InstallsPackage() {
    if (refusal_.empty() && lacking_.empty())
        run("dpkg --purge orvanel");
}

void ignore_x_errors() {
    // Xlib's default handler ends the process on an error; this replacement holds for the whole
    // process.
    XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
}

std::vector<int> processes_of(const fs::path& program) {
    std::vector<int> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may exit during the scan or deny its link; the path is then empty and it is
        // passed over.
        std::error_code gone;
        if (fs::read_symlink(entry.path() / "exe", gone) == program)
            found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace orvanel::package_test
