// The open dialog as a person meets it: without a folder from the page it starts in the home
// folder, where a typed name is found, and it says nothing alarming on the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "ipc_pages.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

TEST(OpenDialog, StartsInTheHomeFolderWithoutAFolderFromThePage) {
    // A folder the page names that does not exist starts there too.
    for (const char* options : {"{}", "{default_path: '/nowhere/at/all'}"}) {
        SCOPED_TRACE(options);
        ScratchDesktop desktop;
        const fs::path home = fs::canonical(desktop.root() / "home");
        std::ofstream(home / "only-in-home.md") << "home";
        TestSite site;
        site.page("/chat", std::string(kCallHelper) + "call('picked', 'dialog:open', " + options +
                               ").then(() => call('read', 'fs:read_text_file', {path: " +
                               js((home / "only-in-home.md").string()) + "}));");
        Program program(desktop, kTestCopy);
        auto main_window = wait_program_window(program.pid());
        ASSERT_TRUE(main_window) << program.error_output();
        auto dialog = wait_dialog(program.pid(), *main_window);
        ASSERT_TRUE(dialog) << "no dialog came up";

        // A bare name is taken from the folder the dialog shows; on "Recent" it finds nothing.
        ASSERT_TRUE(choose_in_dialog(*dialog, "only-in-home.md", false));
        EXPECT_EQ(site.wait_report("picked"),
                  Json({{"value", (home / "only-in-home.md").string()}}))
            << program.error_output();
        EXPECT_EQ(site.wait_report("read"), Json({{"value", "home"}}));
        EXPECT_EQ(program.error_output().find("CRITICAL"), std::string::npos)
            << program.error_output();
    }
}

}  // namespace
}  // namespace orvanel::e2e
