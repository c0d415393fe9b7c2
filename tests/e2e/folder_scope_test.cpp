// The folder scope seen from the site: the file-system commands reach only what the user picked
// in the open dialog, and a pick is kept across runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "ipc_pages.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

// Runs the program twice on one desktop and one site. The page's calls run strictly one after
// another, each started by the answer to the one before, so the dialog only opens once the first
// read has been refused. The test then drives that dialog from outside and compares what the page
// reports.
TEST(FolderScope, AReadOutsideIsRefusedUntilTheFolderIsPickedAndStaysAllowedAfterARestart) {
    ScratchDesktop desktop;
    // Only the root is made canonical, since canonical() needs a path that exists and notes is
    // created on the next line. The canonical form matters because the picked path is later
    // compared as text.
    fs::path notes = fs::canonical(desktop.root()) / "notes";
    fs::create_directories(notes / "deeper");
    std::ofstream(notes / "deeper/a.md") << "alpha";
    std::ofstream(notes / ".hidden") << "dot";
    TestSite site;
    const std::string file = js((notes / "deeper/a.md").string());
    site.page("/chat", std::string(kCallHelper) +
                           "call('before', 'fs:read_text_file', {path: " + file +
                           "})"
                           ".then(() => call('picked', 'dialog:open', {directory: true, "
                           "recursive: true, title: 'Pick the notes', default_path: " +
                           js(notes.parent_path().string()) +
                           "}))"
                           ".then(() => call('after', 'fs:read_text_file', {path: " +
                           file +
                           "}))"
                           ".then(() => call('dot', 'fs:read_text_file', {path: " +
                           js((notes / ".hidden").string()) + "}));");
    {
        // This block ends the first run before the page is replaced. Program's destructor kills
        // the process with SIGKILL, which leaves it no chance to save anything on the way out, so
        // the second run passes only if the pick was stored while the first was still running. The
        // stored state survives because desktop outlives both programs.
        Program program(desktop, kTestCopy);
        auto before = site.wait_report("before");
        ASSERT_TRUE(before) << program.error_output();
        // A refusal reaches the page as an error report and the chain still goes on to the dialog
        // call.
        EXPECT_EQ(*before, Json({{"error", "outside the folders you opened"}}));
        auto main_window = wait_program_window(program.pid());
        ASSERT_TRUE(main_window);
        auto dialog = wait_dialog(program.pid(), *main_window);
        ASSERT_TRUE(dialog) << "no dialog came up";
        EXPECT_EQ(window_facts(*dialog).title, "Pick the notes");
        ASSERT_TRUE(choose_in_dialog(*dialog, "notes", true));
        auto picked = site.wait_report("picked");
        ASSERT_TRUE(picked) << program.error_output();
        EXPECT_EQ(*picked, Json({{"value", notes.string()}}));
        // The file lies one folder below the picked one, so the permission has to reach into
        // subfolders.
        EXPECT_EQ(site.wait_report("after"), Json({{"value", "alpha"}}));
        EXPECT_EQ(site.wait_report("dot"), Json({{"value", "dot"}}));
    }
    // The same site serves another page to the program started again.
    site.page("/chat", std::string(kCallHelper) +
                           "call('restarted', 'fs:read_text_file', {path: " + file + "});");
    // The page uses the new key "restarted" because the site keeps the reports of the first run
    // and wait_report returns the oldest one under a key: waiting for "after" again would succeed
    // at once with the old answer.
    Program program(desktop, kTestCopy);
    EXPECT_EQ(site.wait_report("restarted"), Json({{"value", "alpha"}})) << program.error_output();
}

}  // namespace
}  // namespace orvanel::e2e

namespace orvanel::e2e {
namespace {

// Opens the same dialog twice from one page, first cancelled and then answered with a.md. The file
// b.md sits in the same folder and shows whether picking a file lets in its neighbours.
TEST(FolderScope, APickedFileLetsInThatFileAndACancelledDialogNothing) {
    ScratchDesktop desktop;
    fs::path notes = fs::canonical(desktop.root()) / "notes";
    fs::create_directories(notes);
    std::ofstream(notes / "a.md") << "alpha";
    std::ofstream(notes / "b.md") << "beta";
    TestSite site;
    const std::string options = "{multiple: true, default_path: " + js(notes.string()) +
                                ", filters: [{name: 'Notes', extensions: ['md']}]}";
    site.page("/chat", std::string(kCallHelper) + "call('cancelled', 'dialog:open', " + options +
                           ").then(() => call('picked', 'dialog:open', " + options +
                           ")).then(() => call('a', 'fs:read_text_file', {path: " +
                           js((notes / "a.md").string()) +
                           "})).then(() => call('b', 'fs:read_text_file', {path: " +
                           js((notes / "b.md").string()) + "}));");
    Program program(desktop, kTestCopy);
    auto main_window = wait_program_window(program.pid());
    ASSERT_TRUE(main_window) << program.error_output();

    auto first = wait_dialog(program.pid(), *main_window);
    ASSERT_TRUE(first);
    run_command("xdotool windowfocus --sync " + std::to_string(*first) + " key Escape");
    // Cancelling is answered with a null value and not with an error.
    EXPECT_EQ(site.wait_report("cancelled"), Json({{"value", nullptr}}));

    // Waits until only the main window is left, so that the next wait_dialog cannot take the
    // cancelled dialog, still closing, for the second one.
    ASSERT_TRUE(wait_until([&] { return program_windows(program.pid()).size() == 1; }));
    auto second = wait_dialog(program.pid(), *main_window);
    ASSERT_TRUE(second);
    ASSERT_TRUE(choose_in_dialog(*second, "a.md", false));
    // With multiple: true the answer is a list even for a single file, whereas the folder picked
    // in the test above came back as a plain string.
    EXPECT_EQ(site.wait_report("picked"), Json({{"value", {(notes / "a.md").string()}}}));
    EXPECT_EQ(site.wait_report("a"), Json({{"value", "alpha"}}));
    EXPECT_EQ(site.wait_report("b"), Json({{"error", "outside the folders you opened"}}));
}

}  // namespace
}  // namespace orvanel::e2e

namespace orvanel::e2e {
namespace {

// Sends one long sequence of file commands from the page, all inside a folder prepared before the
// program starts, so no dialog is driven here. The sequence ends by trying to tamper with the
// page's __ovIpc object.
TEST(FolderScope, TheFileCommandsWorkInsideAPickedFolderWithBytesAsTheyAre) {
    ScratchDesktop desktop;
    fs::path work = picked_folder(desktop, "work");
    std::ofstream(work / ".env") << "dot";
    TestSite site;
    const std::string bin = js((work / "new/data.bin").string());
    const std::string text = js((work / "new/text.txt").string());
    // Each step is awaited because it builds on the one before: the folder must exist before the
    // write, the append must follow the write, and the removal comes after everything has been
    // read. The data is passed once as a Uint8Array and once as a plain array to cover both forms.
    site.page(
        "/chat",
        std::string(kCallHelper) + "const ipc = window.__ovIpc; (async () => {" +
            "await call('mkdir', 'fs:mkdir', {path: " + js((work / "new").string()) + "});" +
            "await call('write', 'fs:write_file', {path: " + bin +
            ", data: new Uint8Array([0, 1, 2, 254, 255])});" +
            "await call('append', 'fs:write_file', {path: " + bin + ", data: [7], append: true});" +
            "await call('read', 'fs:read_file', {path: " + bin + "});" +
            "await call('write-text', 'fs:write_text_file', {path: " + text +
            ", text: 'é ✓\\n'});" + "await call('read-text', 'fs:read_text_file', {path: " + text +
            "});" + "await call('stat', 'fs:stat', {path: " + bin + "});" +
            "await call('list', 'fs:read_dir', {path: " + js(work.string()) + "});" +
            "await call('dot', 'fs:read_text_file', {path: " + js((work / ".env").string()) +
            "});" + "await call('remove', 'fs:remove', {path: " + js((work / "new").string()) +
            ", recursive: true});" + "await call('gone', 'fs:exists', {path: " + bin + "});" +
            "await call('bad-data', 'fs:write_file', {path: " + bin + ", data: 'text'});" +
            "let replaced = false; try { ipc.invoke = null; } catch (e) { replaced = 'threw'; }" +
            "try { window.__ovIpc = {}; } catch (e) {}" +
            "report('frozen', {same: window.__ovIpc === ipc, invoke: typeof ipc.invoke," +
            " frozen: Object.isFrozen(ipc), deleted: delete window.__ovIpc});" + "})();");
    Program program(desktop, kTestCopy);

    auto mkdir = site.wait_report("mkdir");
    ASSERT_TRUE(mkdir) << program.error_output();
    EXPECT_EQ(*mkdir, Json({{"value", nullptr}}));
    EXPECT_EQ(site.wait_report("write"), Json({{"value", nullptr}}));
    // Five written bytes plus the appended 7 make six, which is also the size stat must give
    // below. 254 and 255 never occur in UTF-8, so a detour through text on either side would
    // change them.
    EXPECT_EQ(site.wait_report("read"), Json({{"bytes", {0, 1, 2, 254, 255, 7}}}));
    EXPECT_EQ(site.wait_report("read-text"), Json({{"value", "é ✓\n"}}));
    auto stat = site.wait_report("stat");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->at("value").at("size"), 6);
    EXPECT_EQ(stat->at("value").at("is_file"), true);
    auto list = site.wait_report("list");
    ASSERT_TRUE(list);
    // The listing covers one level only and includes the dot file: .env and new, but not the two
    // files inside new. The size is asserted first because the next lines index into the list.
    ASSERT_EQ(list->at("value").size(), 2u);
    EXPECT_EQ(list->at("value")[0].at("name"), ".env");
    EXPECT_EQ(list->at("value")[1].at("name"), "new");
    EXPECT_EQ(site.wait_report("dot"), Json({{"value", "dot"}}));
    EXPECT_EQ(site.wait_report("remove"), Json({{"value", nullptr}}));
    EXPECT_EQ(site.wait_report("gone"), Json({{"value", false}}));
    // Looks at the disk from the test's own process, independently of what the exists command
    // answered.
    EXPECT_FALSE(fs::exists(work / "new"));
    EXPECT_EQ(site.wait_report("bad-data"),
              Json({{"error",
                     "the argument \"data\" must be a Uint8Array, an ArrayBuffer or an array of "
                     "bytes"}}));
    // The page script is not in strict mode, so delete on a property that cannot be removed
    // returns false instead of throwing. The other members are evaluated before the delete, as
    // JavaScript builds an object literal from left to right.
    EXPECT_EQ(site.wait_report("frozen"),
              Json({{"same", true}, {"invoke", "function"}, {"frozen", true}, {"deleted", false}}));
}

}  // namespace
}  // namespace orvanel::e2e
