// Program lookup on Windows: the catalogue's names without an extension ("pandoc", "winget",
// "cursor") are found as the files a Windows user has, folder by folder.
#include <gtest/gtest.h>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "support/fixtures.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

using test::ScopedEnv;
using test::write_file;

class LookupWindows : public test::TempFolderTest {
  protected:
    ScopedEnv path{"PATH", system::join_path_list({temp / "first", temp / "second"}).value()};
    ScopedEnv home{"HOME", (temp / "home").string()};
    // In capitals, as Windows writes it; the files are not.
    ScopedEnv pathext{"PATHEXT", ".COM;.EXE;.BAT;.CMD"};
};

// Each folder is searched whole, the name as written and then each extension, before the next.
TEST_F(LookupWindows, AnEarlierFoldersFileWinsWhateverItsExtension) {
    write_file(temp / "home/bin/pandoc", "");
    EXPECT_EQ(find_program("pandoc"), temp / "home/bin/pandoc");
    write_file(temp / "home/.local/bin/pandoc.cmd", "");
    EXPECT_EQ(find_program("pandoc"), temp / "home/.local/bin/pandoc.cmd");
    write_file(temp / "second/pandoc", "");
    EXPECT_EQ(find_program("pandoc"), temp / "second/pandoc");
    write_file(temp / "first/pandoc.exe", "");
    EXPECT_EQ(find_program("pandoc"), temp / "first/pandoc.exe");
    write_file(temp / "first/pandoc.com", "");
    EXPECT_EQ(find_program("pandoc"), temp / "first/pandoc.com");
    write_file(temp / "first/pandoc", "");
    EXPECT_EQ(find_program("pandoc"), temp / "first/pandoc");
}

TEST_F(LookupWindows, NamesWithAnExtensionAndAbsolutePathsAreTakenAsWritten) {
    write_file(temp / "second/git.exe.exe", "");
    EXPECT_FALSE(find_program("git.exe"));
    write_file(temp / "second/git.exe", "");
    EXPECT_EQ(find_program("git.exe"), temp / "second/git.exe");
    write_file(temp / "elsewhere/pandoc.exe", "");
    EXPECT_FALSE(find_program((temp / "elsewhere/pandoc").string()));
}

TEST_F(LookupWindows, DetectNamesTheFileFound) {
    const auto pandoc = temp / "second" / "pandoc.exe";
    write_file(pandoc, "");  // not a program: no version
    write_file(temp / "first/winget.exe", "");
    const Json answer =
        Json::parse(run_job("detect", R"({"ids":["pandoc","cursor"]})", false, nullptr));
    EXPECT_EQ(answer, (Json{{"tools",
                             {{{"found", true},
                               {"id", "pandoc"},
                               {"path", system::path_to_utf8(pandoc)},
                               {"version", nullptr}},
                              {{"found", false}, {"id", "cursor"}}}}}));
    EXPECT_EQ(find_program("winget"), temp / "first/winget.exe");
}

}  // namespace
}  // namespace orvanel::atelier
