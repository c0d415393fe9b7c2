// What the packages hold and say about themselves, checked by the tools made for them:
// lintian, dpkg-deb, rpm, desktop-file-validate and appstreamcli.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "support.h"

namespace orvanel::package_test {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every file either package installs, and nothing else.
const std::set<std::string> kFiles = {
    "/usr/bin/orvanel",
    "/usr/bin/orvanel-atelier",
    "/usr/share/applications/com.orvanel.app.desktop",
    "/usr/share/doc/orvanel/changelog.gz",
    "/usr/share/doc/orvanel/copyright",
    "/usr/share/icons/hicolor/128x128/apps/com.orvanel.app.png",
    "/usr/share/icons/hicolor/256x256/apps/com.orvanel.app.png",
    "/usr/share/icons/hicolor/32x32/apps/com.orvanel.app.png",
    "/usr/share/icons/hicolor/scalable/apps/com.orvanel.app.svg",
    "/usr/share/man/man1/orvanel-atelier.1.gz",
    "/usr/share/man/man1/orvanel.1.gz",
    "/usr/share/metainfo/com.orvanel.app.metainfo.xml",
};

// The value of `key` in the desktop entry's main group.
std::string desktop_value(const std::string& entry, const std::string& key) {
    for (const std::string& line : lines_of(entry)) {
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return "";
}

std::string control_field(const std::string& field) {
    const CommandRun read = run("dpkg-deb -f " + quoted(deb_package().string()) + " " + field);
    EXPECT_EQ(read.status, 0) << read.output;
    return lines_of(read.output).empty() ? "" : read.output.substr(0, read.output.size() - 1);
}

// The deb unpacked once for the tests that read its files.
class DebFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("ov-deb-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        const CommandRun unpacked =
            run("dpkg-deb -x " + quoted(deb_package().string()) + " " + quoted(root_.string()));
        ASSERT_EQ(unpacked.status, 0) << unpacked.output;
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    static fs::path file(const std::string& path) { return root_ / path.substr(1); }

  private:
    static inline fs::path root_;
};

TEST(Packages, AreNamedAfterTheVersion) {
    EXPECT_TRUE(fs::is_regular_file(deb_package())) << deb_package();
    EXPECT_TRUE(fs::is_regular_file(rpm_package())) << rpm_package();
}

// No error and no warning; lintian's informational remarks are shown, not counted (one of them
// takes bytes of machine code for a misspelt word).
TEST(Packages, TheDebIsLintianClean) {
    const CommandRun lintian =
        run("lintian --fail-on error,warning --display-info " + quoted(deb_package().string()));
    EXPECT_EQ(lintian.status, 0) << lintian.output;
    for (const std::string& line : lines_of(lintian.output)) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    }
    std::printf("lintian:\n%s", lintian.output.c_str());
}

TEST(Packages, BothInstallTheSameFiles) {
    std::set<std::string> deb_files;
    const CommandRun deb =
        run("dpkg-deb --fsys-tarfile " + quoted(deb_package().string()) + " | tar -tv");
    ASSERT_EQ(deb.status, 0) << deb.output;
    for (const std::string& line : lines_of(deb.output)) {
        if (!line.starts_with("d"))
            deb_files.insert(line.substr(line.find("./") + 1));
    }
    EXPECT_EQ(deb_files, kFiles);

    std::set<std::string> rpm_files;
    const CommandRun rpm = run("rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\\n]' " +
                               quoted(rpm_package().string()));
    ASSERT_EQ(rpm.status, 0) << rpm.output;
    int build_id_links = 0;
    for (const std::string& line : lines_of(rpm.output)) {
        const std::string path = line.substr(line.find(' ') + 1);
        // rpmbuild adds a link from each program's build id, as RPM distributions expect.
        if (path.starts_with("/usr/lib/.build-id/")) {
            build_id_links += line.starts_with("l");
        } else if (!line.starts_with("d")) {
            rpm_files.insert(path);
        }
    }
    EXPECT_EQ(rpm_files, kFiles);
    EXPECT_EQ(build_id_links, 2);
    // rpm -qlp, the everyday listing, shows them too.
    const CommandRun listed = run("rpm -qlp " + quoted(rpm_package().string()));
    for (const std::string& file : kFiles)
        EXPECT_THAT(listed.output, HasSubstr(file + "\n"));
}

TEST(Packages, TheDebDescribesItselfAndItsDependencies) {
    EXPECT_EQ(control_field("Package"), "orvanel");
    EXPECT_EQ(control_field("Version"), kVersion);
    EXPECT_EQ(control_field("Architecture"), "amd64");
    EXPECT_EQ(control_field("Maintainer"), "Orvanel <packages@orvanel.app>");
    EXPECT_EQ(control_field("Homepage"), "https://orvanel.app");
    const std::string description = control_field("Description");
    EXPECT_TRUE(description.starts_with("desktop companion of the Orvanel site")) << description;
    EXPECT_GT(lines_of(description).size(), 3u) << description;
    // From dpkg-shlibdeps: the libraries the program links, with their minimum versions.
    const std::string depends = control_field("Depends");
    for (const char* library : {"libc6 (>= ", "libgtk-3-0 (>= ", "libwebkit2gtk-4.1-0 (>= ",
                                "libsodium23 (>= ", "libcurl4 (>= ", "libstdc++6 (>= "}) {
        EXPECT_THAT(depends, HasSubstr(library));
    }
    EXPECT_EQ(control_field("Recommends"), "xdg-utils, pkexec");
    EXPECT_EQ(control_field("Suggests"), "pandoc, libreoffice-writer | libreoffice-writer-nogui");
}

TEST(Packages, TheRpmDescribesItselfAndItsDependencies) {
    const std::string rpm = quoted(rpm_package().string());
    const CommandRun header =
        run("rpm -qp --qf '%{NAME} %{VERSION} %{ARCH} %{URL}\\n%{SUMMARY}\\n' " + rpm);
    ASSERT_EQ(header.status, 0) << header.output;
    EXPECT_EQ(header.output, "orvanel " + std::string(kVersion) +
                                 " x86_64 https://orvanel.app\n"
                                 "desktop companion of the Orvanel site, with local tools\n");
    const CommandRun needs = run("rpm -qp --requires " + rpm);
    for (const char* need : {"libwebkit2gtk-4.1.so.0()(64bit)", "libgtk-3.so.0()(64bit)",
                             "libsodium.so.23()(64bit)", "xdg-utils", "polkit"}) {
        EXPECT_THAT(needs.output, HasSubstr(std::string(need) + "\n"));
    }
    const CommandRun suggests = run("rpm -qp --suggests " + rpm);
    EXPECT_EQ(suggests.output, "libreoffice-writer\npandoc\n");
}

TEST_F(DebFiles, TheDesktopEntryIsValidAndNamesTheWindowAndItsIcon) {
    const fs::path entry = file("/usr/share/applications/com.orvanel.app.desktop");
    const CommandRun validated = run("desktop-file-validate " + quoted(entry.string()));
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");
    const std::string text = read_file(entry);
    EXPECT_EQ(desktop_value(text, "Name"), "Orvanel");
    EXPECT_NE(desktop_value(text, "Comment"), "");
    EXPECT_EQ(desktop_value(text, "Exec"), "orvanel");
    EXPECT_TRUE(fs::is_regular_file(file("/usr/bin/orvanel")));
    EXPECT_EQ(desktop_value(text, "Icon"), "com.orvanel.app");
    EXPECT_EQ(desktop_value(text, "Categories"), "Office;");
    EXPECT_EQ(desktop_value(text, "StartupNotify"), "true");
    // The class of the program's X window (its WM_CLASS is "orvanel", "Orvanel").
    EXPECT_EQ(desktop_value(text, "StartupWMClass"), "Orvanel");
}

TEST_F(DebFiles, TheIconsHaveTheSizesOfTheirFolders) {
    for (const int size : {32, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon =
            file("/usr/share/icons/hicolor/" + folder + "/apps/com.orvanel.app.png");
        const CommandRun identified = run("identify -format '%wx%h' " + quoted(icon.string()));
        EXPECT_EQ(identified.output, folder) << icon;
    }
    const fs::path scalable = file("/usr/share/icons/hicolor/scalable/apps/com.orvanel.app.svg");
    EXPECT_THAT(read_file(scalable), HasSubstr("<svg"));
}

TEST_F(DebFiles, TheMetainfoIsValidAndCarriesTheRelease) {
    const fs::path metainfo = file("/usr/share/metainfo/com.orvanel.app.metainfo.xml");
    const CommandRun validated =
        run("appstreamcli validate --no-net --pedantic " + quoted(metainfo.string()));
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_THAT(validated.output, HasSubstr("Validation was successful"));
    const std::string text = read_file(metainfo);
    for (const std::string part :
         {"<id>com.orvanel.app</id>", "<name>Orvanel</name>", "<summary>", "<description>",
          "<launchable type=\"desktop-id\">com.orvanel.app.desktop</launchable>",
          "<content_rating type=\"oars-1.1\"", "<project_license>"}) {
        EXPECT_THAT(text, HasSubstr(part));
    }
    // The release of this version, dated by the newest entry of the packaged changelog.
    const CommandRun changelog =
        run("zcat " + quoted(file("/usr/share/doc/orvanel/changelog.gz").string()) + " | head -n1");
    EXPECT_EQ(changelog.output, "orvanel (" + std::string(kVersion) + ") stable; urgency=medium\n");
    EXPECT_THAT(text, ::testing::ContainsRegex("<release version=\"" + std::string(kVersion) +
                                               "\" date=\"20[0-9][0-9]-[01][0-9]-[0-3][0-9]\"/>"));
}

}  // namespace
}  // namespace orvanel::package_test
