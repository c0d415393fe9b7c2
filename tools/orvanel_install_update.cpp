// orvanel-install-update: installs a release of Orvanel that the running program downloaded. The
// program starts it through pkexec, so the password dialog names Orvanel's own action ("install
// an update of Orvanel") instead of "run dpkg as administrator".
//
//   orvanel-install-update PACKAGE SIGNATURE
//
// PACKAGE and SIGNATURE are the program's sealed in-memory copies of the release package and of
// its minisign signature (the base64 text the release manifest carries), each as
// /proc/<pid>/fd/<n>. Any process of the user can start this helper behind the same password
// dialog, so it believes nothing its caller says: before anything else it checks the signature
// with the release key built into it, and that the package is a newer version than this one.
// A file anyone could still change is refused, and so is a package of another name. A release
// whose dependencies this computer lacks is refused before the package manager changes
// anything. The package kind is the one this copy was packaged as.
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

#include "base/semver.h"
#include "base/version.h"
#include "system/descriptor.h"
#include "system/os_error.h"
#include "system/process.h"
#include "update/minisign.h"

namespace {

namespace fs = std::filesystem;
using orvanel::system::Descriptor;

// Empty in a build of no package kind, where the helper installs nothing.
constexpr std::string_view kKind = OV_PACKAGE_KIND;  // NOLINT(readability-redundant-string-init)
constexpr std::string_view kPackageName = "orvanel";
constexpr int kRefused = 1;
constexpr int kUsage = 2;
// As much as the program downloads for a package; a signature file is a few hundred bytes.
constexpr std::size_t kPackageLimit = std::size_t{1} << 30;
constexpr std::size_t kSignatureLimit = 64 * 1024;

struct SealedFile {
    Descriptor file;
    std::string path;  // where the tools this helper runs open it
};

struct Package : SealedFile {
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

// Opens a file once and keeps it open: every later step reads this same file. Only a file sealed
// against writing, growing and shrinking is taken, so the package manager installs the bytes
// whose signature was checked here, and the signature cannot change after the check.
std::expected<SealedFile, std::string> open_sealed(const char* path) {
    Descriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(std::string("cannot open ") + path + ": " +
                               orvanel::system::os_error_text(errno));
    constexpr int kNeeded = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK;
    const int seals = ::fcntl(file.get(), F_GET_SEALS);
    struct stat status {};
    if (seals < 0 || (seals & kNeeded) != kNeeded || ::fstat(file.get(), &status) != 0 ||
        !S_ISREG(status.st_mode)) {
        return std::unexpected(std::string(path) +
                               " is not a sealed copy of a release; nothing was installed");
    }
    std::string own_path =
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
    return SealedFile{std::move(file), std::move(own_path)};
}

// The bytes of a sealed file, read through the descriptor this helper opened.
std::expected<std::string, std::string> contents(const SealedFile& file, std::size_t limit) {
    auto bytes = orvanel::system::read_all(file.file.get(), limit + 1);
    if (!bytes)
        return std::unexpected("cannot read " + file.path + ": " +
                               orvanel::system::os_error_text(bytes.error()));
    if (bytes->size() > limit)
        return std::unexpected(file.path + " is larger than a release; nothing was installed");
    return std::move(*bytes);
}

// The release key's signature over exactly the bytes the package manager will read: the same
// check the program made, made again here because nothing the caller says is taken on trust.
std::expected<void, std::string> signed_by_release_key(const SealedFile& package,
                                                       const SealedFile& signature) {
    const auto key = orvanel::update::read_public_key(OV_UPDATE_PUBKEY);
    if (!key)
        return std::unexpected(key.error());
    const auto bytes = contents(package, kPackageLimit);
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto text = contents(signature, kSignatureLimit);
    if (!text)
        return std::unexpected(text.error());
    if (auto verified = orvanel::update::verify_package(*bytes, *text, *key); !verified)
        return std::unexpected(verified.error() + "; nothing was installed");
    return {};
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

// A signed older release (or this one again) is no update: installing it would bring back what
// a later release fixed. This helper came with the installed package, so its own version is the
// installed one.
std::expected<void, std::string> newer_than_installed(const Package& package) {
    const auto offered = orvanel::parse_semver(package.version);
    const auto installed = orvanel::parse_semver(OV_VERSION);
    if (!offered || !installed ||
        orvanel::compare_semver(*offered, *installed) != std::strong_ordering::greater) {
        return std::unexpected(std::string(kPackageName) + " " + package.version +
                               " is not newer than the installed " + OV_VERSION +
                               "; nothing was installed");
    }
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
    if (argc != 3 || (kKind != "deb" && kKind != "rpm")) {
        std::fprintf(stderr,
                     "usage: orvanel-install-update PACKAGE SIGNATURE (the sealed %s package and "
                     "its sealed minisign signature)\n",
                     kKind.empty() ? "deb or rpm" : std::string(kKind).c_str());
        return kUsage;
    }
    auto sealed = open_sealed(argv[1]);
    if (!sealed)
        return refuse(sealed.error());
    const auto signature = open_sealed(argv[2]);
    if (!signature)
        return refuse(signature.error());
    if (const auto verified = signed_by_release_key(*sealed, *signature); !verified)
        return refuse(verified.error());
    Package package{std::move(*sealed), ""};
    if (const auto named = read_identity(package); !named)
        return refuse(named.error());
    if (const auto newer = newer_than_installed(package); !newer)
        return refuse(newer.error());
    const auto present =
        kKind == "deb" ? deb_dependencies_present(package) : rpm_dependencies_present(package);
    if (!present) {
        return refuse(std::string(kPackageName) + " " + package.version +
                      " was not installed, nothing was changed: " + present.error());
    }
    // The package manager's own words go to the program, which reports them.
    const auto installed = kKind == "deb"
                               ? orvanel::system::run_process("/usr/bin/dpkg", {"-i", package.path})
                               : orvanel::system::run_process("/usr/bin/rpm", {"-U", package.path});
    if (!installed)
        return refuse(installed.error());
    std::fputs(installed->standard_output.c_str(), stdout);
    std::fputs(installed->standard_error.c_str(), stderr);
    return installed->exit_code;
}
