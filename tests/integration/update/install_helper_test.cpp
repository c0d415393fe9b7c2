// The installing helper an update runs as administrator (a copy built as the .deb's), with what
// it must refuse before the package manager changes anything: a file that is not the program's
// sealed copy, a package of another name, and a release whose dependencies are missing. The
// dependency check is apt's own, with only this machine's installed packages in view.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"
#include "system/descriptor.h"
#include "system/process.h"

namespace orvanel {
namespace {

namespace fs = std::filesystem;

// A small deb with that name and those dependencies (empty: none).
fs::path make_deb(const test::TempDir& folder, const std::string& name,
                  const std::string& depends) {
    const fs::path root = folder.path() / ("tree-" + name);
    fs::create_directories(root / "DEBIAN");
    std::ofstream(root / "DEBIAN/control")
        << "Package: " << name << "\nVersion: 9.0.0\nArchitecture: all\n"
        << "Maintainer: Orvanel tests <tests@orvanel.app>\n"
        << (depends.empty() ? "" : "Depends: " + depends + "\n")
        << "Description: made by the installing helper's test\n a test package\n";
    const fs::path deb = folder.path() / (name + ".deb");
    const auto built = system::run_process(
        "/usr/bin/dpkg-deb", {"--root-owner-group", "-b", root.string(), deb.string()});
    EXPECT_TRUE(built && built->exit_code == 0) << (built ? built->standard_error : built.error());
    return deb;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The package in a sealed memory file, as the program hands it over.
system::Descriptor sealed(const std::string& bytes) {
    system::Descriptor file(::memfd_create("ov-test-package", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(system::write_all(file.get(), bytes), 0);
    EXPECT_EQ(
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
        0);
    return file;
}

std::string name_of(const system::Descriptor& file) {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
}

system::ProcessOutput helper(const std::string& package) {
    const auto ran = system::run_process(OV_INSTALL_HELPER, {package});
    EXPECT_TRUE(ran.has_value()) << ran.error();
    return ran.value_or(system::ProcessOutput{});
}

TEST(InstallHelper, RefusesWhatIsNotASealedCopy) {
    const test::TempDir folder;
    const fs::path deb = make_deb(folder, "orvanel", "");
    const auto ran = helper(deb.string());
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(
        ran.standard_error,
        deb.string() + " is not a sealed copy of a verified release; nothing was installed\n");
}

TEST(InstallHelper, RefusesAPackageOfAnotherName) {
    const test::TempDir folder;
    const system::Descriptor file = sealed(read_file(make_deb(folder, "ov-test-other", "")));
    const auto ran = helper(name_of(file));
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.standard_error,
              "the package is not orvanel but \"ov-test-other 9.0.0\"; nothing was installed\n");
}

TEST(InstallHelper, RefusesAReleaseWhoseDependenciesAreMissingBeforeDpkgStarts) {
    const test::TempDir folder;
    const system::Descriptor file = sealed(read_file(make_deb(
        folder, "orvanel", "libc6, ov-test-absent (>= 2.0), ov-test-absent-too | ov-test-gone")));
    const auto ran = helper(name_of(file));
    EXPECT_EQ(ran.exit_code, 1);
    EXPECT_EQ(ran.standard_error,
              "orvanel 9.0.0 was not installed, nothing was changed: it needs packages this "
              "computer does not have: ov-test-absent (>= 2.0), ov-test-absent-too\n");
}

TEST(InstallHelper, TakesOnlyOneArgument) {
    const auto ran = system::run_process(OV_INSTALL_HELPER, {});
    ASSERT_TRUE(ran.has_value());
    EXPECT_EQ(ran->exit_code, 2);
    EXPECT_EQ(ran->standard_error,
              "usage: orvanel-install-update PACKAGE (the sealed deb package)\n");
}

}  // namespace
}  // namespace orvanel
