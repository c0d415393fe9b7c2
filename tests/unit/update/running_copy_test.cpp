/*
 * Checks how the program works out which kind of package it runs from and which file that is. The
 * kind comes from the build setting alone; the second argument, the value of the APPIMAGE
 * variable, matters only for an AppImage build. The kind then gives the name used in the endpoint
 * and tells whether the installer restarts the program.
 */
#include "update/running_copy.h"

#include <gtest/gtest.h>

#include "support.h"

namespace orvanel::update {
namespace {

using testing::TempDir;

TEST(RunningCopy, TheBuildSettingNamesTheKind) {
    // On Linux this link names the running executable, here the test program itself, which is what
    // a deb copy has to report.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    const RunningCopy deb = running_copy_of("deb", nullptr);
    EXPECT_EQ(deb.kind, PackageKind::deb);
    EXPECT_EQ(deb.program, self);
    EXPECT_EQ(running_copy_of("rpm", nullptr).kind, PackageKind::rpm);
    EXPECT_EQ(running_copy_of("", nullptr).kind, PackageKind::unknown);
}

TEST(RunningCopy, AnAppImageBuildTakesItsFileFromTheRuntime) {
    const TempDir folder;
    const auto file = folder.path() / "Orvanel.AppImage";
    testing::write_file(file, "appimage");
    const RunningCopy copy = running_copy_of("appimage", file.c_str());
    EXPECT_EQ(copy.kind, PackageKind::appimage);
    EXPECT_EQ(copy.program, file);
    // Unset, empty, relative, missing and a directory: each leaves the kind as appimage but the
    // program path empty, so callers must check the path as well as the kind. The cast gives the
    // list one element type, as nullptr alone would not match the strings.
    for (const char* unusable : {static_cast<const char*>(nullptr), "", "Orvanel.AppImage",
                                 "/no/such/Orvanel.AppImage", "/tmp"}) {
        const RunningCopy without = running_copy_of("appimage", unusable);
        EXPECT_EQ(without.kind, PackageKind::appimage);
        EXPECT_TRUE(without.program.empty()) << (unusable ? unusable : "(unset)");
    }
}

// A copy started from inside another AppImage inherits its APPIMAGE variable.
TEST(RunningCopy, APackagedCopyIgnoresAnInheritedAppImageVariable) {
    const TempDir folder;
    const auto other = folder.path() / "Other.AppImage";
    testing::write_file(other, "someone else's program");
    EXPECT_EQ(running_copy_of("deb", other.c_str()).kind, PackageKind::deb);
    EXPECT_EQ(running_copy_of("", other.c_str()).kind, PackageKind::unknown);
    // The path must not be taken from the variable either, or an update could be aimed at a
    // different program's file.
    EXPECT_NE(running_copy_of("deb", other.c_str()).program, other);
}

TEST(RunningCopy, TheEndpointNamesEachKind) {
    EXPECT_EQ(bundle_type(PackageKind::deb), "deb");
    EXPECT_EQ(bundle_type(PackageKind::rpm), "rpm");
    EXPECT_EQ(bundle_type(PackageKind::appimage), "appimage");
    EXPECT_EQ(bundle_type(PackageKind::unknown), "");
}

// The Windows installers: the kind from the build setting, the endpoint's name for it, and
// who starts the new copy after an update (the installer, for these two only).
TEST(RunningCopy, TheWindowsKinds) {
    const struct {
        const char* setting;
        PackageKind kind;
        bool installer_restarts;
    } cases[] = {
        {"msi", PackageKind::msi, true},
        {"nsis", PackageKind::nsis, true},
        {"deb", PackageKind::deb, false},
        {"rpm", PackageKind::rpm, false},
        {"appimage", PackageKind::appimage, false},
        {"", PackageKind::unknown, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(running_copy_of(c.setting, nullptr).kind, c.kind) << c.setting;
        // The setting and the endpoint name are the same word, so one column serves both
        // directions.
        EXPECT_EQ(bundle_type(c.kind), c.setting);
        EXPECT_EQ(installer_restarts(c.kind), c.installer_restarts) << c.setting;
    }
}

}  // namespace
}  // namespace orvanel::update
