// orvanel-install-update: installs a release of Orvanel that the running program downloaded and
// verified. The program starts it through pkexec, so the password dialog names Orvanel's own
// action ("install an update of Orvanel") instead of "run dpkg as administrator".
//
//   orvanel-install-update PACKAGE
//
// PACKAGE is the program's sealed in-memory copy of the verified package (/proc/<pid>/fd/<n>).
// Nothing else is installed: a file anyone could still change is refused, and so is a package
// of another name. A release whose dependencies this computer lacks is refused before the
// package manager changes anything. The package kind is the one this copy was packaged as.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "system/descriptor.h"
#include "system/os_error.h"
#include "system/process.h"

namespace {

namespace fs = std::filesystem;
using orvanel::system::Descriptor;

constexpr std::string_view kKind = OV_PACKAGE_KIND;
constexpr std::string_view kPackageName = "orvanel";
constexpr int kRefused = 1;
constexpr int kUsage = 2;

struct Package {
    Descriptor file;
    std::string path;  // where the tools this helper runs open it
    std::string version;
};

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    return std::string(text);
}

std::expected<std::string, std::string> output_of(const std::string& program,
                                                  const std::vector<std::string>& arguments) {
    const auto ran = orvanel::system::run_process(program, arguments);
    if (!ran)
        return std::unexpected(program + ": " + ran.error());
    if (ran->exit_code != 0)
        return std::unexpected(trimmed(ran->standard_error + ran->standard_output));
    return ran->standard_output;
}

// Opens the package once and keeps it open: every later step reads this same file. Only a file
// sealed against writing, growing and shrinking is taken, so what is installed is what the
// program verified, however long the password dialog took.
std::expected<Package, std::string> open_sealed(const char* path) {
    Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(std::string("cannot open ") + path + ": " +
                               orvanel::system::os_error_text(errno));
    constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
    const int seals = ::fcntl(file.get(), F_GET_SEALS);
    struct stat status {};
    if (seals < 0 || (seals & kNeeded) != kNeeded || ::fstat(file.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::unexpected(
            std::string(path) +
            " is not a sealed copy of a verified release; nothing was installed");
    }
    std::string own_path =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
    return Package{std::move(file), std::move(own_path), ""};
}

// The package's name must be Orvanel's: the password dialog promised nothing else.
std::expected<void, std::string> read_identity(Package& package) {
    const auto fields =
        kKind == "deb"
            ? output_of("/usr/bin/dpkg-deb",
                        {"--showformat=${Package} ${Version}", "--show", package.path})
            : output_of("/usr/bin/rpm", {"-qp", "--qf", "%{NAME} %{VERSION}", package.path});
    if (!fields)
        return std::unexpected("cannot read the package: " + fields.error());
    const std::string text = trimmed(*fields);
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || text.substr(0, space) != kPackageName)
        return std::unexpected("the package is not " + std::string(kPackageName) + " but \"" +
                               text + "\"; nothing was installed");
    package.version = text.substr(space + 1);
    return {};
}

// What apt's solver says is missing: each "Depends: X but ..." of its report, as "X".
std::string unmet_of(std::string_view report) {
    std::string unmet;
    for (std::size_t at = report.find("Depends: "); at != std::string_view::npos;
         at = report.find("Depends: ", at + 1)) {
        std::string_view rest = report.substr(at + 9);
        rest = rest.substr(0, std::min(rest.find(" but "), rest.find('\n')));
        unmet += (unmet.empty() ? "" : ", ") + std::string(rest);
    }
    return unmet;
}

// Asks apt whether the package could be installed with what this computer has now (its solver
// sees only the installed packages: the archive lists are replaced by an empty folder), so that
// dpkg never starts on a release it would leave half configured.
std::expected<void, std::string> deb_dependencies_present(const Package& package) {
    if (!fs::exists("/usr/bin/apt-get"))
        return {};
    char folder_template[] = "/tmp/orvanel-install-update-XXXXXX";
    if (::mkdtemp(folder_template) == nullptr)
        return std::unexpected(std::string("cannot make a folder in /tmp: ") +
                               orvanel::system::os_error_text(errno));
    const fs::path folder = folder_template;
    // apt takes a local package by the real name of a file ending in .deb, which the sealed
    // file has not: it reads a copy in this root-only folder (the install reads the sealed file).
    const fs::path copy = folder / (std::string(kPackageName) + ".deb");
    std::error_code error;
    fs::create_directory(folder / "lists", error);
    if (!error)
        fs::copy_file(package.path, copy, error);
    if (error) {
        const std::string why = error.message();
        fs::remove_all(folder, error);
        return std::unexpected("cannot copy the package for apt: " + why);
    }
    const auto ran = orvanel::system::run_process(
        "/usr/bin/apt-get",
        {"install", "--simulate", "-q", "-o", "Dir::State::Lists=" + (folder / "lists").string(),
         "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=", copy.string()});
    fs::remove_all(folder, error);
    if (!ran)
        return std::unexpected("apt-get: " + ran.error());
    if (ran->exit_code == 0)
        return {};
    const std::string report = ran->standard_output + ran->standard_error;
    const std::string unmet = unmet_of(report);
    if (unmet.empty())
        return std::unexpected("apt-get cannot install it: " + trimmed(report));
    return std::unexpected("it needs packages this computer does not have: " + unmet);
}

std::expected<void, std::string> rpm_dependencies_present(const Package& package) {
    const auto tested = output_of("/usr/bin/rpm", {"-U", "--test", package.path});
    if (!tested)
        return std::unexpected(tested.error());
    return {};
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return kRefused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (kKind != "deb" && kKind != "rpm")) {
        std::fprintf(stderr, "usage: orvanel-install-update PACKAGE (the sealed %s package)\n",
                     kKind.empty() ? "deb or rpm" : std::string(kKind).c_str());
        return kUsage;
    }
    auto package = open_sealed(argv[1]);
    if (!package)
        return refuse(package.error());
    if (const auto named = read_identity(*package); !named)
        return refuse(named.error());
    const auto present =
        kKind == "deb" ? deb_dependencies_present(*package) : rpm_dependencies_present(*package);
    if (!present) {
        return refuse(std::string(kPackageName) + " " + package->version +
                      " was not installed, nothing was changed: " + present.error());
    }
    // The package manager's own words go to the program, which reports them.
    const auto installed =
        kKind == "deb" ? orvanel::system::run_process("/usr/bin/dpkg", {"-i", package->path})
                       : orvanel::system::run_process("/usr/bin/rpm", {"-U", package->path});
    if (!installed)
        return refuse(installed.error());
    std::fputs(installed->standard_output.c_str(), stdout);
    std::fputs(installed->standard_error.c_str(), stderr);
    return installed->exit_code;
}
