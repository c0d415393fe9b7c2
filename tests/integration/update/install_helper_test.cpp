// The installing helper an update runs as administrator (a copy built as the .deb's, with a
// release key made for the tests), with what it must refuse before the package manager changes
// anything. Any process of the user can start it behind the update's password dialog, so every
// refusal here is of something such a process could hand it: a package without the release
// key's signature, one signed by another key, a signature of another file, a release that is
// not newer, a file that is not sealed, a package of another name, and a release whose
// dependencies are missing (apt's own check, with only this machine's installed packages in
// view).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/program_run.h"
#include "support/sealed_file.h"
#include "support/temp_dir.h"
#include "system/process.h"

namespace orvanel {
namespace {

namespace fs = std::filesystem;
using test::name_of;
using test::sealed_file;

const fs::path kKeys = OV_HELPER_KEYS;
constexpr std::string_view kInstalledVersion = OV_INSTALL_HELPER_VERSION;

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Deb {
    std::string version;
    std::string name;
    std::string depends;  // empty: none
};

Deb orvanel_deb(std::string version, std::string depends = "") {
    return {std::move(version), "orvanel", std::move(depends)};
}

// A small deb of that name, version and dependencies, as bytes.
std::string make_deb(const test::TempDir& folder, const Deb& deb) {
    const fs::path root = folder.path() / ("tree-" + deb.name + "-" + deb.version);
    fs::create_directories(root / "DEBIAN");
    std::ofstream(root / "DEBIAN/control")
        << "Package: " << deb.name << "\nVersion: " << deb.version << "\nArchitecture: all\n"
        << "Maintainer: Orvanel tests <tests@orvanel.app>\n"
        << (deb.depends.empty() ? "" : "Depends: " + deb.depends + "\n")
        << "Description: made by the installing helper's test\n a test package\n";
    const fs::path file = root.string() + ".deb";
    const auto built = system::run_process(
        "/usr/bin/dpkg-deb", {"--root-owner-group", "-b", root.string(), file.string()});
    EXPECT_TRUE(built && built->exit_code == 0) << (built ? built->standard_error : built.error());
    return read_file(file);
}

// The base64 text of the minisign signature of `bytes` by the test key `key`, as the release
// manifest carries it.
std::string signature_of(const test::TempDir& folder, const std::string& bytes,
                         const std::string& key) {
    const fs::path file = folder.path() / "signed";
    std::ofstream(file, std::ios::binary) << bytes;
    const test::ProgramRun made =
        test::run({"minisign", "-S", "-s", (kKeys / (key + ".key")).string(), "-m", file.string(),
                   "-x", file.string() + ".minisig", "-t", "orvanel test release"});
    EXPECT_EQ(made.exit_code, 0) << made.output << made.errors;
    return test::run_shell("base64 -w0 '" + file.string() + ".minisig'").output;
}

std::optional<std::string> installed_orvanel() {
    const test::ProgramRun query = test::run({"dpkg-query", "-W", "-f=${Version}", "orvanel"});
    if (query.exit_code != 0)
        return std::nullopt;
    return query.output;
}

system::ProcessOutput helper(const std::vector<std::string>& arguments) {
    const auto ran = system::run_process(OV_INSTALL_HELPER, arguments);
    EXPECT_TRUE(ran.has_value()) << ran.error();
    return ran.value_or(system::ProcessOutput{});
}

// Hands `package` and `signature` over as the program does, both sealed.
system::ProcessOutput helper_with(const std::string& package, const std::string& signature) {
    const system::Descriptor package_file = sealed_file(package);
    const system::Descriptor signature_file = sealed_file(signature);
    return helper({name_of(package_file), name_of(signature_file)});
}

TEST(InstallHelper, RefusesWhatTheReleaseKeyDidNotSignForThisPackageOrWhatIsNotNewer) {
    const test::TempDir folder;
    const std::string release = make_deb(folder, orvanel_deb("9.0.0"));
    const std::string same_version = make_deb(folder, orvanel_deb(std::string(kInstalledVersion)));
    const std::string older = make_deb(folder, orvanel_deb("0.0.1"));
    const std::string other_file = make_deb(folder, orvanel_deb("9.0.1"));
    const struct {
        std::string_view what;
        std::string package;
        std::string signature;
        std::string error;
    } cases[] = {
        {"no signature", release, "", "invalid signature: not a minisign signature"},
        {"not a signature", release, "orvanel 9.0.0 is signed", "invalid signature: not base64"},
        {"another key", release, signature_of(folder, release, "other"),
         "the package was signed with key "},
        {"another file's signature", release, signature_of(folder, other_file, "release"),
         "the package's signature does not verify"},
        {"the installed version", same_version, signature_of(folder, same_version, "release"),
         "orvanel " + std::string(kInstalledVersion) + " is not newer than the installed " +
             std::string(kInstalledVersion)},
        {"an older version", older, signature_of(folder, older, "release"),
         "orvanel 0.0.1 is not newer than the installed " + std::string(kInstalledVersion)},
    };
    const auto before = installed_orvanel();
    for (const auto& refused : cases) {
        const auto ran = helper_with(refused.package, refused.signature);
        EXPECT_EQ(ran.exit_code, 1) << refused.what;
        EXPECT_TRUE(ran.standard_error.starts_with(refused.error))
            << refused.what << ": " << ran.standard_error;
        EXPECT_TRUE(ran.standard_error.ends_with("; nothing was installed\n"))
            << refused.what << ": " << ran.standard_error;
    }
    EXPECT_EQ(installed_orvanel(), before);
}

TEST(InstallHelper, RefusesWhatIsNotASealedCopy) {
    const test::TempDir folder;
    const std::string release = make_deb(folder, orvanel_deb("9.0.0"));
    const fs::path package = folder.path() / "orvanel.deb";
    const fs::path signature = folder.path() / "orvanel.deb.minisig";
    std::ofstream(package, std::ios::binary) << release;
    std::ofstream(signature) << signature_of(folder, release, "release");
    const system::Descriptor sealed_package = sealed_file(release);
    const system::Descriptor sealed_signature = sealed_file(read_file(signature));
    for (const auto& [package_name, signature_name] :
         {std::pair(package.string(), name_of(sealed_signature)),
          std::pair(name_of(sealed_package), signature.string())}) {
        const auto ran = helper({package_name, signature_name});
        EXPECT_EQ(ran.exit_code, 1);
        const std::string& unsealed =
            package_name == package.string() ? package_name : signature_name;
        EXPECT_EQ(ran.standard_error,
                  unsealed + " is not a sealed copy of a release; nothing was installed\n");
    }
}

TEST(InstallHelper, RefusesASignedPackageOfAnotherName) {
    const test::TempDir folder;
    const std::string other = make_deb(folder, {"9.0.0", "ov-test-other", ""});
    const auto ran = helper_with(other, signature_of(folder, other, "release"));
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.standard_error,
              "the package is not orvanel but \"ov-test-other 9.0.0\"; nothing was installed\n");
}

TEST(InstallHelper, RefusesASignedReleaseWhoseDependenciesAreMissingBeforeDpkgStarts) {
    const test::TempDir folder;
    const std::string release = make_deb(
        folder,
        orvanel_deb("9.0.0", "libc6, ov-test-absent (>= 2.0), ov-test-absent-too | ov-test-gone"));
    const auto ran = helper_with(release, signature_of(folder, release, "release"));
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.standard_error,
              "orvanel 9.0.0 was not installed, nothing was changed: it needs packages this "
              "computer does not have: ov-test-absent (>= 2.0), ov-test-absent-too\n");
}

TEST(InstallHelper, TakesThePackageAndItsSignature) {
    const system::Descriptor package = sealed_file("");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {name_of(package)}}) {
        const auto ran = helper(arguments);
        EXPECT_EQ(ran.exit_code, 2);
        EXPECT_EQ(ran.standard_error,
                  "usage: orvanel-install-update PACKAGE SIGNATURE (the sealed deb package and "
                  "its sealed minisign signature)\n");
    }
}

}  // namespace
}  // namespace orvanel
