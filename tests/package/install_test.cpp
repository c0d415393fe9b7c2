// The deb as a user meets it: apt-get installs it, /usr/bin/orvanel opens its window with the
// class and icons the desktop entry names, and apt-get remove takes every file of it away.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"
#include "support.h"

namespace orvanel::package_test {
namespace {
namespace fs = std::filesystem;
using e2e::Program;
using e2e::ScratchDesktop;

std::string entry_value(const std::string& key) {
    std::ifstream entry("/usr/share/applications/com.orvanel.app.desktop");
    for (std::string line; std::getline(entry, line);) {
        if (line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return "";
}

TEST(Install, AptInstallsTheDebItStartsAndAptRemoveLeavesNoFileOfIt) {
    InstallsPackage machine;
    if (!machine.lacking().empty())
        GTEST_SKIP() << machine.lacking();
    ASSERT_EQ(machine.refusal(), "");
    // Everything it needs is on this machine already (scripts/setup); the test's network
    // namespace reaches no archive.
    const test::ProgramRun installed =
        run("DEBIAN_FRONTEND=noninteractive apt-get install -y -o DPkg::Lock::Timeout=600 " +
            quoted(deb_package().string()));
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    ASSERT_EQ(installed_version(), kVersion);
    const std::vector<std::string> files = lines_of(run("dpkg-query -L orvanel").output);
    ASSERT_GT(files.size(), 10u);

    {
        // Offline, the start page stays (online it would hand over to the product's site,
        // which this namespace cannot reach, and show the engine's error page instead).
        e2e::set_online(false);
        ScratchDesktop desktop;
        Program program(desktop, "/usr/bin/orvanel");
        const auto window = e2e::wait_program_window(program.pid());
        ASSERT_TRUE(window) << program.error_output();
        const e2e::WindowFacts facts = e2e::window_facts(*window);
        // It paints its start page (whose background is this colour).
        const fs::path picture = e2e::artifact_path("installed-package.png");
        EXPECT_TRUE(e2e::wait_until([&] {
            e2e::screenshot(picture);
            return e2e::pixel_colour(picture, 5, 5) == "#fdf6ec";
        })) << e2e::pixel_colour(picture, 5, 5);
        EXPECT_EQ(facts.title, "Orvanel");
        EXPECT_THAT(facts.icon_sizes, ::testing::IsSupersetOf({32, 128, 256}));
        // The desktop groups the window under the launcher whose StartupWMClass is its class.
        const std::string wm_class =
            e2e::run_command("xprop -id " + std::to_string(*window) + " WM_CLASS");
        EXPECT_EQ(wm_class,
                  "WM_CLASS(STRING) = \"orvanel\", \"" + entry_value("StartupWMClass") + "\"\n");
        const std::string icon = entry_value("Icon");
        for (const char* folder : {"32x32", "128x128", "256x256"}) {
            EXPECT_TRUE(fs::is_regular_file("/usr/share/icons/hicolor/" + std::string(folder) +
                                            "/apps/" + icon + ".png"))
                << folder;
        }
        EXPECT_FALSE(program.wait_exit(std::chrono::milliseconds(0))) << program.error_output();
    }

    const test::ProgramRun removed =
        run("DEBIAN_FRONTEND=noninteractive apt-get remove -y -o DPkg::Lock::Timeout=600 orvanel");
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    EXPECT_EQ(installed_version(), std::nullopt);
    // What is left of the package's list are folders other packages share (/usr/share/...).
    for (const std::string& path : files) {
        std::error_code error;
        if (path == "/." || !fs::exists(fs::symlink_status(path, error)))
            continue;
        EXPECT_TRUE(fs::is_directory(path)) << path << " is left behind";
        EXPECT_EQ(run("dpkg-query -S " + quoted(path)).exit_code, 0)
            << path << " is left behind and belongs to no other package";
    }
}

}  // namespace
}  // namespace orvanel::package_test
