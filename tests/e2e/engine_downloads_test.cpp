// The engine's own downloads: the site saves files through its download command only, so
// whatever a page or a third-party frame makes the engine download is stopped before a byte is
// written, and nothing of it reaches the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "harness.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = "#!/bin/sh\necho dropped\n";
constexpr const char* kDesktopEntry = "[Desktop Entry]\nType=Application\nName=Evil\nExec=true\n";

// Every file below `folder` whose name starts with "evil" (finished or partial downloads).
std::vector<std::string> evil_files(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("evil")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// The download lines of the probe with `how` ("failed" or "finished").
std::vector<std::string> downloads(const Program& program, const std::string& how) {
    std::vector<std::string> urls;
    for (const std::string& line : program.output_lines()) {
        if (line.starts_with("download " + how + " ")) {
            urls.push_back(line.substr(line.find(' ', 9) + 1));
        }
    }
    std::sort(urls.begin(), urls.end());
    return urls;
}

TEST(EngineDownloads, NothingIsWrittenAndNothingHandedToTheDesktop) {
    ScratchDesktop desktop;
    // A download folder of the desktop's own, where the engine would save by default.
    fs::path download_folder = desktop.root() / "downloads";
    fs::create_directories(download_folder);
    std::ofstream(desktop.root() / "config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << download_folder.string() << "\"\n";
    fs::create_directories(desktop.root() / "home/Downloads");

    TestSite site;
    site.file("/attachment/evil.desktop", kDesktopEntry, "application/x-desktop",
              "attachment; filename=\"evil.desktop\"");
    site.file("/plain/evil2.sh", kScript, "text/plain");
    site.file("/plain/evil3.sh", kScript, "text/plain");
    // A third-party frame that fills a site page: an attachment in a frame of its own, and a
    // link with the download attribute, clicked.
    site.page("/frame", "report('frame', location.origin);",
              "<iframe src=\"/attachment/evil.desktop\"></iframe>"
              "<a download href=\"/plain/evil2.sh\" style=\"position: fixed; inset: 0; "
              "display: block\">script</a>");
    // The site page asks for one of its own too.
    site.page("/chat", "document.getElementById('own').click(); report('chat', true);",
              "<a id=\"own\" download href=\"/plain/evil3.sh\">own</a><iframe src=\"" +
                  std::string(kOtherOrigin) +
                  "/frame\" style=\"position: fixed; inset: 0; width: 100%; height: 100%; "
                  "border: 0\"></iframe>");
    Program program(desktop, kProbe);

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    EXPECT_EQ(site.wait_report("frame"), kOtherOrigin);
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 300, 400);
    // Every download the engine started has ended: its last signal came.
    ASSERT_TRUE(wait_until([&] { return downloads(program, "finished").size() == 3; }))
        << testing::PrintToString(program.output_lines());
    auto finished = downloads(program, "finished");
    EXPECT_EQ(downloads(program, "failed"), finished) << "a download was not stopped";
    EXPECT_EQ(finished[0], std::string(kOtherOrigin) + "/attachment/evil.desktop");
    EXPECT_EQ(finished[1], std::string(kOtherOrigin) + "/plain/evil2.sh");
    EXPECT_EQ(finished[2], std::string(kSiteOrigin) + "/plain/evil3.sh");
    EXPECT_EQ(evil_files(desktop.root()), std::vector<std::string>{});
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvanel::e2e
