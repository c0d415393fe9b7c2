// What the packages hold and say about themselves, checked by the tools made for them:
// lintian, dpkg-deb, rpm, desktop-file-validate and appstreamcli.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "base/json.h"
#include "support.h"

namespace orvanel::package_test {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Every file either package installs, and nothing else.
const std::set<std::string> kFiles = {
    "/usr/bin/orvanel",
    "/usr/bin/orvanel-atelier",
    "/usr/libexec/orvanel/orvanel-install-update",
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
    "/usr/share/polkit-1/actions/com.orvanel.app.install-update.policy",
};

const fs::path kSource = OV_SOURCE_DIR;

// The value of `key` in the desktop entry's main group.
std::string desktop_value(const std::string& entry, const std::string& key) {
    for (const std::string& line : lines_of(entry)) {
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return "";
}

std::string control_field(const std::string& field) {
    const test::ProgramRun read =
        run("dpkg-deb -f " + quoted(deb_package().string()) + " " + field);
    EXPECT_EQ(read.exit_code, 0) << read.output;
    return lines_of(read.output).empty() ? "" : read.output.substr(0, read.output.size() - 1);
}

// The deb unpacked once for the tests that read its files.
class DebFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("ov-deb-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
        const test::ProgramRun unpacked =
            run("dpkg-deb -x " + quoted(deb_package().string()) + " " + quoted(root_.string()));
        ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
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
    const test::ProgramRun lintian =
        run("lintian --fail-on error,warning --display-info " + quoted(deb_package().string()));
    EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
    for (const std::string& line : lines_of(lintian.output)) {
        EXPECT_FALSE(line.starts_with("E: ") || line.starts_with("W: ")) << line;
    }
    std::printf("lintian:\n%s", lintian.output.c_str());
}

TEST(Packages, BothInstallTheSameFiles) {
    std::set<std::string> deb_files;
    const test::ProgramRun deb =
        run("dpkg-deb --fsys-tarfile " + quoted(deb_package().string()) + " | tar -tv");
    ASSERT_EQ(deb.exit_code, 0) << deb.output;
    for (const std::string& line : lines_of(deb.output)) {
        if (!line.starts_with("d"))
            deb_files.insert(line.substr(line.find("./") + 1));
    }
    EXPECT_EQ(deb_files, kFiles);

    std::set<std::string> rpm_files;
    const test::ProgramRun rpm = run("rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\\n]' " +
                                     quoted(rpm_package().string()));
    ASSERT_EQ(rpm.exit_code, 0) << rpm.output;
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
    EXPECT_EQ(build_id_links, 3);
    // rpm -qlp, the everyday listing, shows them too.
    const test::ProgramRun listed = run("rpm -qlp " + quoted(rpm_package().string()));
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
    EXPECT_TRUE(description.starts_with("desktop companion of one web site")) << description;
    EXPECT_GT(lines_of(description).size(), 3u) << description;
    // The libraries the program links (from dpkg-shlibdeps) and libcurl, which it loads, each with
    // its minimum version.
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
    const test::ProgramRun header = run(
        "rpm -qp --qf '%{NAME} %{VERSION} %{ARCH} %{URL}\\n%{SUMMARY}\\n%{PACKAGER}\\n' " + rpm);
    ASSERT_EQ(header.exit_code, 0) << header.output;
    EXPECT_EQ(header.output, "orvanel " + std::string(kVersion) +
                                 " x86_64 https://orvanel.app\n"
                                 "Desktop companion of one web site, with local tools\n"
                                 "Orvanel <packages@orvanel.app>\n");
    const test::ProgramRun needs = run("rpm -qp --requires " + rpm);
    for (const char* need : {"libwebkit2gtk-4.1.so.0()(64bit)", "libgtk-3.so.0()(64bit)",
                             "libsodium.so.23()(64bit)", "xdg-utils", "polkit"}) {
        EXPECT_THAT(needs.output, HasSubstr(std::string(need) + "\n"));
    }
    const test::ProgramRun suggests = run("rpm -qp --suggests " + rpm);
    EXPECT_EQ(suggests.output, "libreoffice-writer\npandoc\n");
}

// What an RPM distribution's packager reads: the licence, no Group, no relocation prefix, the
// release in the file name, the changelog of packaging/changelog, and only its own folders.
TEST(Packages, TheRpmIsAnOrdinarySystemPackage) {
    const std::string rpm = quoted(rpm_package().string());
    EXPECT_EQ(rpm_package().filename(), "orvanel-" + std::string(kVersion) + "-1.x86_64.rpm");
    const test::ProgramRun header =
        run("rpm -qp --qf '%{LICENSE}|%{RELEASE}|%{GROUP}|%{PREFIXES}\\n' " + rpm);
    ASSERT_EQ(header.exit_code, 0) << header.output;
    EXPECT_EQ(header.output, "MIT|1|Unspecified|(none)\n");
    // The newest changelog entry: its date, author, version and first change.
    const test::ProgramRun changelog = run("rpm -qp --changelog " + rpm);
    ASSERT_EQ(changelog.exit_code, 0) << changelog.output;
    const std::vector<std::string> entry = lines_of(changelog.output);
    ASSERT_GE(entry.size(), 2u) << changelog.output;
    EXPECT_EQ(entry[0],
              "* Mon Dec 14 2026 Orvanel <packages@orvanel.app> - " + std::string(kVersion) + "-1");
    EXPECT_TRUE(entry[1].starts_with("- First release as Debian and RPM packages")) << entry[1];
    EXPECT_EQ(changelog.output.find("CPack"), std::string::npos) << changelog.output;
    // The folders it claims are its own; /usr/share/man and the others belong to the system.
    std::set<std::string> folders;
    for (const std::string& line :
         lines_of(run("rpm -qp --qf '[%{FILEMODES:perms} %{FILENAMES}\\n]' " + rpm).output)) {
        if (line.starts_with("d") && !line.ends_with("/.build-id") &&
            line.find("/usr/lib/.build-id/") == std::string::npos) {
            folders.insert(line.substr(line.find(' ') + 1));
        }
    }
    EXPECT_EQ(folders, (std::set<std::string>{"/usr/libexec/orvanel", "/usr/share/doc/orvanel"}));
}

// rpmlint, with the project's settings for what the package does on purpose (no Group, no
// signature until a repository signs it): no error, no warning.
TEST(Packages, TheRpmIsRpmlintClean) {
    const test::ProgramRun rpmlint =
        run("rpmlint -c " + quoted((kSource / "packaging/rpmlint.toml").string()) + " " +
            quoted(rpm_package().string()));
    EXPECT_EQ(rpmlint.exit_code, 0) << rpmlint.output;
    EXPECT_THAT(rpmlint.output, HasSubstr(" 0 errors, 0 warnings")) << rpmlint.output;
    // The licence is marked as one (kept where documentation is left out).
    EXPECT_EQ(run("rpm -qp --licensefiles " + quoted(rpm_package().string())).output,
              "/usr/share/doc/orvanel/copyright\n");
}

// A package's build makes only what the packages ship: its default target holds the programs
// and not the development copy.
TEST(Packages, TheirBuildsMakeNoDevelopmentCopy) {
    for (const char* kind : {"build-deb", "build-rpm"}) {
        const fs::path build = fs::path(OV_PACKAGE_DIST).parent_path() / kind;
        // Everything the default target depends on, the programs' objects by their target.
        const test::ProgramRun all = run("ninja -C " + quoted(build.string()) + " -t inputs all");
        ASSERT_EQ(all.exit_code, 0) << all.output;
        EXPECT_THAT(all.output, HasSubstr("_target_orvanel\n")) << kind;
        EXPECT_THAT(all.output, HasSubstr("_target_orvanel-atelier\n")) << kind;
        EXPECT_THAT(all.output, Not(HasSubstr("orvanel-dev"))) << kind;
    }
}

// MIT, as the repository's LICENSE says, in every place a packager or a software centre reads,
// with the year of the copyright file.
TEST_F(DebFiles, TheLicenceIsMitEverywhere) {
    const std::string licence = read_file(kSource / "LICENSE");
    const std::string copyright = read_file(file("/usr/share/doc/orvanel/copyright"));
    std::smatch year;
    ASSERT_TRUE(std::regex_search(copyright, year,
                                  std::regex("\nCopyright: ([0-9]{4}) the Orvanel authors\n")))
        << copyright;
    EXPECT_THAT(licence, HasSubstr("\nCopyright (c) " + year[1].str() + " the Orvanel authors\n"));
    EXPECT_THAT(copyright, HasSubstr("\nLicense: MIT\n"));
    // The licence's text, line by line, indented as the copyright format wants it.
    bool in_text = false;
    for (const std::string& line : lines_of(licence)) {
        in_text = in_text || line.starts_with("Permission is hereby granted");
        if (in_text) {
            EXPECT_THAT(copyright, HasSubstr("\n " + line + "\n"));
        }
    }
    EXPECT_TRUE(in_text);
    const std::string metainfo =
        read_file(file("/usr/share/metainfo/com.orvanel.app.metainfo.xml"));
    EXPECT_THAT(metainfo, HasSubstr("<project_license>MIT</project_license>"));
    const test::ProgramRun rpm_licence =
        run("rpm -qp --qf '%{LICENSE}' " + quoted(rpm_package().string()));
    EXPECT_EQ(rpm_licence.output, "MIT");
    for (const char* npm : {"package.json", "docs/package.json"})
        EXPECT_THAT(read_file(kSource / npm), HasSubstr("\"license\": \"MIT\"")) << npm;
    // The npm package carries the licence's text too.
    EXPECT_EQ(read_file(kSource / "docs/LICENSE"), licence);
}

// The update's password dialog: the action pkexec finds for the installing helper names
// Orvanel and what it installs, in the four languages of the restart prompt, and asks for an
// administrator's password each time, as running the package manager itself does.
TEST_F(DebFiles, TheUpdatesPasswordDialogNamesOrvanelAndWhatItInstalls) {
    const std::string policy =
        read_file(file("/usr/share/polkit-1/actions/com.orvanel.app.install-update.policy"));
    EXPECT_THAT(policy, HasSubstr("<action id=\"com.orvanel.app.install-update\">"));
    EXPECT_THAT(policy, HasSubstr("<annotate key=\"org.freedesktop.policykit.exec.path\">"
                                  "/usr/libexec/orvanel/orvanel-install-update</annotate>"));
    for (const std::string message :
         {"<message>Orvanel wants to install its update: the package orvanel",
          "<message xml:lang=\"fr\">Orvanel veut installer sa mise à jour : le paquet orvanel",
          "<message xml:lang=\"de\">Orvanel möchte sein Update installieren: das Paket orvanel",
          "<message xml:lang=\"it\">Orvanel vuole installare il suo aggiornamento: il pacchetto "
          "orvanel"}) {
        EXPECT_THAT(policy, HasSubstr(message));
    }
    for (const char* who : {"allow_any", "allow_inactive", "allow_active"}) {
        EXPECT_THAT(policy, HasSubstr("<" + std::string(who) + ">auth_admin</" + who + ">"));
    }
    const test::ProgramRun wellformed = run(
        "xmllint --noout " +
        quoted(file("/usr/share/polkit-1/actions/com.orvanel.app.install-update.policy").string()));
    EXPECT_EQ(wellformed.exit_code, 0) << wellformed.output;
    // The helper is root's to change only.
    const auto helper = fs::status(file("/usr/libexec/orvanel/orvanel-install-update"));
    EXPECT_EQ(helper.permissions() & (fs::perms::group_write | fs::perms::others_write),
              fs::perms::none);
}

TEST_F(DebFiles, TheDesktopEntryIsValidAndNamesTheWindowAndItsIcon) {
    const fs::path entry = file("/usr/share/applications/com.orvanel.app.desktop");
    const test::ProgramRun validated = run("desktop-file-validate " + quoted(entry.string()));
    EXPECT_EQ(validated.exit_code, 0) << validated.output;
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
        const test::ProgramRun identified =
            run("identify -format '%wx%h' " + quoted(icon.string()));
        EXPECT_EQ(identified.output, folder) << icon;
    }
    const fs::path scalable = file("/usr/share/icons/hicolor/scalable/apps/com.orvanel.app.svg");
    EXPECT_THAT(read_file(scalable), HasSubstr("<svg"));
}

TEST_F(DebFiles, TheMetainfoIsValidAndCarriesTheRelease) {
    const fs::path metainfo = file("/usr/share/metainfo/com.orvanel.app.metainfo.xml");
    const test::ProgramRun validated =
        run("appstreamcli validate --no-net --pedantic " + quoted(metainfo.string()));
    EXPECT_EQ(validated.exit_code, 0) << validated.output;
    EXPECT_THAT(validated.output, HasSubstr("Validation was successful"));
    const std::string text = read_file(metainfo);
    for (const std::string part :
         {"<id>com.orvanel.app</id>", "<name>Orvanel</name>", "<summary>", "<description>",
          "<launchable type=\"desktop-id\">com.orvanel.app.desktop</launchable>",
          "<content_rating type=\"oars-1.1\"", "<project_license>"}) {
        EXPECT_THAT(text, HasSubstr(part));
    }
    // Every release of the packaged changelog, newest first, dated and described by its entry.
    const test::ProgramRun changelog =
        run("zcat " + quoted(file("/usr/share/doc/orvanel/changelog.gz").string()));
    EXPECT_TRUE(changelog.output.starts_with("orvanel (" + std::string(kVersion) +
                                             ") stable; urgency=medium\n"));
    std::size_t releases = 0;
    for (const std::string& line : lines_of(changelog.output))
        releases += line.starts_with("orvanel (") ? 1 : 0;
    EXPECT_EQ(releases, static_cast<std::size_t>(
                            std::ranges::count_if(lines_of(text), [](const std::string& line) {
                                return line.find("<release ") != std::string::npos;
                            })));
    EXPECT_THAT(text, HasSubstr("<release version=\"" + std::string(kVersion) +
                                "\" date=\"2026-12-14\">\n      <description>\n        <ul>\n"
                                "          <li>First release as Debian and RPM packages"));
    // Where to report a bug and read the sources, and who makes it.
    EXPECT_THAT(text, HasSubstr("<url type=\"bugtracker\">https://"));
    EXPECT_THAT(text, HasSubstr("<url type=\"vcs-browser\">https://"));
    EXPECT_THAT(text, HasSubstr("<developer id=\"app.orvanel\">\n    <name>Orvanel</name>"));
    // The screenshot the site serves is the one kept in packaging/screenshots/, with the size
    // the metadata gives.
    const std::smatch found = [&] {
        std::smatch match;
        std::regex_search(
            text, match,
            std::regex("<image type=\"source\" width=\"([0-9]+)\" height=\"([0-9]+)\">"
                       "https://orvanel.app/screenshots/([^<]+)</image>"));
        return match;
    }();
    ASSERT_EQ(found.size(), 4u) << text;
    const fs::path picture = kSource / "packaging/screenshots" / found[3].str();
    ASSERT_TRUE(fs::is_regular_file(picture)) << picture;
    EXPECT_EQ(run("identify -format '%wx%h' " + quoted(picture.string())).output,
              found[1].str() + "x" + found[2].str());
}

// The software centres' picture shows the playground as a person's first use leaves it
// (scripts/make-screenshot), told by the page's own state saved beside it: this version, the
// tools as a machine has them, a folder with a plain name, a finished download and conversion,
// and nothing of a test's (temporary folders, stand-in programs and versions, refusals).
TEST(Packages, TheScreenshotShowsAFirstUseAndNothingOfATest) {
    const fs::path folder = kSource / "packaging/screenshots";
    const Json state = Json::parse(read_file(folder / "orvanel-window.json"));
    const fs::path picture = folder / state["picture"].get<std::string>();
    // The state is the picture's: taken in the same run.
    const std::string digest = run("sha256sum " + quoted(picture.string())).output;
    EXPECT_EQ(digest.substr(0, digest.find(' ')), state["sha256"])
        << "retake it: scripts/make-screenshot";
    const Json& page = state["page"];

    EXPECT_EQ(page["shell"]["version"], kVersion) << "retake it: scripts/make-screenshot";
    std::string shown = page["text"].get<std::string>();
    for (const auto& [field, value] : page["fields"].items())
        shown += "\n" + (value.is_string() ? value.get<std::string>() : value.dump());
    const std::vector<std::string> test_marks = {"/tmp/",
                                                 fs::temp_directory_path().string() + "/",
                                                 "/build",
                                                 "ov-e2e",
                                                 "fake",
                                                 "9.9.9",
                                                 "stand-in",
                                                 "47810",
                                                 "Error getting authority"};
    for (const std::string& test_mark : test_marks) {
        EXPECT_EQ(shown.find(test_mark), std::string::npos) << test_mark << " in:\n" << shown;
    }
    const std::string picked = page["picked"];
    EXPECT_TRUE(std::regex_match(picked, std::regex("/home/[a-z]+/[A-Z][a-z]+"))) << picked;
    // Every tool found has the version its program gave, and only found tools have one.
    std::size_t found_tools = 0;
    for (const Json& row : page["tools"]) {
        const bool found_tool = row[1] == "yes";
        found_tools += found_tool;
        EXPECT_EQ(row[3] != "", found_tool) << row;
        EXPECT_TRUE(!found_tool ||
                    std::regex_search(row[3].get<std::string>(), std::regex("[0-9]+\\.[0-9]+")))
            << row;
    }
    EXPECT_GE(found_tools, 2u) << page["tools"];  // Pandoc and LibreOffice, which converting needs
    EXPECT_EQ(page["download"],
              "hello.md, " +
                  std::to_string(fs::file_size(kSource / "examples/playground/sample/hello.md")) +
                  " bytes, text/markdown");
    EXPECT_EQ(page["convert"], "done: " + picked + "/hello.docx");
    EXPECT_EQ(page["listing"], Json::array({"hello.docx", "hello.md"}));
    for (const Json& entry : page["log"])
        EXPECT_EQ(entry["kind"], "answered") << entry;
}

}  // namespace
}  // namespace orvanel::package_test
