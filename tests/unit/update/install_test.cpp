/*
 * Calls install_package for each kind of copy and looks at what it leaves on disk. An AppImage is
 * replaced in its folder, deb and rpm packages go to pkexec, and an unknown kind is refused. For
 * pkexec the tests put a shell script of that name first on PATH, which saves what it was given so
 * that it can be compared after the call. No test therefore needs root or a password.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support.h"

namespace orvanel::update {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempDir;
using testing::write_file;

// The mask drops the file type and keeps the permission, set-id and sticky bits. If stat fails,
// info stays zero and the result is 0, which matches no mode expected here.
mode_t mode_of(const std::filesystem::path& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_mode & 07777;
}

// 0751 is an unusual mode, so a new file created with default permissions would not match it by
// chance.
TEST(InstallAppImage, ReplacesTheFileKeepingItsModeAndLeavesNothingBehind) {
    const TempDir folder;
    const auto appimage = folder.path() / "Orvanel.AppImage";
    write_file(appimage, "old program");
    ::chmod(appimage.c_str(), 0751);
    // The length is given because of the zero byte: 3 + 1 + 7 = 11. Code that treated the package
    // as a C string would write only "new".
    const auto installed =
        install_package({PackageKind::appimage, appimage}, std::string("new\0program", 11), "");
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_EQ(read_file(appimage), std::string("new\0program", 11));
    EXPECT_EQ(mode_of(appimage), 0751u);
    // Just the AppImage itself may be in the folder, so a temporary file left over from the
    // replacement would be counted.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(InstallAppImage, AMissingFileIsAnErrorAndNothingIsWritten) {
    const TempDir folder;
    // The parent folder is missing as well, so the check below would also notice a folder created
    // on the way.
    const auto missing = folder.path() / "gone" / "Orvanel.AppImage";
    const auto installed = install_package({PackageKind::appimage, missing}, "new program", "");
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(), "cannot read " + missing.string() + ": No such file or directory");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(InstallPackage, ACopyOfUnknownKindIsNotTouched) {
    const auto installed = install_package({PackageKind::unknown, "/bin/true"}, "package", "");
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error(),
              "this copy was not installed from a package, so it cannot be updated");
}

// A stand-in pkexec on PATH records its arguments and the package and signature it was given.
class InstallWithPackageManager : public ::testing::Test {
  protected:
    void SetUp() override {
        // $2 is the package and $3 its signature. They are copied while the script runs, because
        // their names stop working once install_package returns. The exit status comes from
        // FAKE_PKEXEC_STATUS, or is 0 when that is unset.
        const std::string script =
            "#!/bin/sh\n"
            "printf '%s\\n' \"$@\" > '" +
            (folder_.path() / "arguments").string() +
            "'\n"
            "cp \"$2\" '" +
            (folder_.path() / "package").string() +
            "'\n"
            "cp \"$3\" '" +
            (folder_.path() / "signature").string() +
            "'\n"
            "echo 'pkexec: authentication dismissed' >&2\n"
            "exit \"${FAKE_PKEXEC_STATUS:-0}\"\n";
        write_file(folder_.path() / "pkexec", script);
        ::chmod((folder_.path() / "pkexec").c_str(), 0755);
        // The test's folder goes in front so that its pkexec is found first; the old PATH stays
        // behind it because the script needs cp.
        path_.emplace("PATH", (folder_.path().string() + ":" + std::getenv("PATH")).c_str());
    }

    // Reads back what printf wrote, one argument to a line, so an argument with a line break in it
    // would count as two.
    std::vector<std::string> arguments() const {
        std::vector<std::string> lines;
        std::istringstream in(read_file(folder_.path() / "arguments"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    TempDir folder_;
    // Optional because it can be set only once SetUp has written the script. Declared after
    // folder_, it is destroyed first, so PATH is changed back before the folder goes.
    std::optional<ScopedEnv> path_;
};

// The password dialog is the installing helper's (the program's own polkit action), which
// gets the package and its signature as files of this process, and checks the signature itself.
TEST_F(InstallWithPackageManager, DebAndRpmGoThroughPkexecAndTheInstallingHelper) {
    for (const PackageKind kind : {PackageKind::deb, PackageKind::rpm}) {
        const auto installed =
            install_package({kind, "/usr/bin/orvanel"}, "the package", "its signature");
        ASSERT_TRUE(installed.has_value()) << installed.error();
        const auto args = arguments();
        // The helper's path, the package and the signature, with no options before them.
        ASSERT_EQ(args.size(), 3u);
        EXPECT_TRUE(args[0].starts_with("/")) << args[0];
        EXPECT_TRUE(args[0].ends_with("/orvanel/orvanel-install-update")) << args[0];
        for (const std::string& file : {args[1], args[2]}) {
            // Names of the form /proc/<pid>/fd/<n> lead to files this process holds open, so they
            // work for the script only as long as the call keeps them open.
            EXPECT_TRUE(file.starts_with("/proc/" + std::to_string(::getpid()) + "/fd/")) << file;
            EXPECT_FALSE(std::filesystem::exists(file)) << file << " is closed afterwards";
        }
        EXPECT_EQ(read_file(folder_.path() / "package"), "the package");
        EXPECT_EQ(read_file(folder_.path() / "signature"), "its signature");
    }
}

// A stand-in pkexec that, during its password wait, does what any process of the same user can
// do to the package it was handed (write into it, truncate it, swap another file in under its
// name), then installs what it finds there: that is exactly the verified package.
TEST(InstallWithPackageManagerUnderAttack, InstallsExactlyTheVerifiedBytes) {
    const TempDir folder;
    const auto installed_bytes = folder.path() / "installed";
    // Tries to overwrite the file, to write into it without emptying it, to cut it to nothing and
    // to swap another in. Each try may fail without ending the script, and the status is that of
    // the final cat, so the call succeeds and the bytes decide.
    write_file(folder.path() / "pkexec",
               "#!/bin/sh\n"
               "f=\"$2\"\n"
               "printf 'swapped' > \"$f\"\n"
               "printf 'swapped' 1<>\"$f\"\n"
               "truncate -s 0 \"$f\"\n"
               "mv -f \"$f\" \"$f.old\" && printf 'swapped' > \"$f\"\n"
               "cat \"$f\" >> '" +
                   installed_bytes.string() + "'\n");
    ::chmod((folder.path() / "pkexec").c_str(), 0755);
    const ScopedEnv path("PATH", (folder.path().string() + ":" + std::getenv("PATH")).c_str());
    // 12 + 1 + 7 = 20 bytes, the zero byte included.
    const std::string verified("the verified\0package", 20);
    for (const PackageKind kind : {PackageKind::deb, PackageKind::rpm}) {
        // The script appends with >>, so bytes from the deb round would otherwise stand before
        // those of the rpm round.
        std::filesystem::remove(installed_bytes);
        const auto installed =
            install_package({kind, "/usr/bin/orvanel"}, verified, "its signature");
        ASSERT_TRUE(installed.has_value()) << installed.error();
        EXPECT_EQ(read_file(installed_bytes), verified);
    }
}

TEST_F(InstallWithPackageManager, AFailedInstallReportsThePackageManagersWords) {
    // The script inherits this variable and exits with 126 after writing its line to standard
    // error.
    const ScopedEnv status("FAKE_PKEXEC_STATUS", "126");
    const auto installed =
        install_package({PackageKind::deb, "/usr/bin/orvanel"}, "package", "its signature");
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().starts_with("pkexec orvanel-install-update failed: "))
        << installed.error();
    EXPECT_NE(installed.error().find("126"), std::string::npos) << installed.error();
    // The script's line ends in a line break, which must be gone from the message for this to
    // match.
    EXPECT_TRUE(installed.error().ends_with(": pkexec: authentication dismissed"))
        << installed.error();
}

}  // namespace
}  // namespace orvanel::update
