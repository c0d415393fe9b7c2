// A program's file in one folder on Windows: the name as written, then with PATHEXT's
// extensions in their order, and a name with an extension only as written.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/program_search.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

// Each case gets its own folder and its own PATHEXT inside the loop, so no file or setting carries
// over to the next one.
TEST(ProgramInFolder, TriesTheNameAsWrittenThenEachExecutableExtensionInOrder) {
    const struct {
        const char* why;
        std::vector<std::string> files;
        std::optional<std::string> pathext;  // nothing: unset
        std::string name;
        std::optional<std::string> found;
    } cases[] = {
        {"an extension added", {"pandoc.exe"}, ".COM;.EXE", "pandoc", "pandoc.exe"},
        {"the name as written first", {"pandoc.exe", "pandoc"}, ".EXE", "pandoc", "pandoc"},
        {"PATHEXT's order", {"code.exe", "code.cmd"}, ".CMD;.EXE", "code", "code.cmd"},
        {"PATHEXT's order", {"code.exe", "code.cmd"}, ".EXE;.CMD", "code", "code.exe"},
        {"the default list when unset", {"console.msc"}, std::nullopt, "console", "console.msc"},
        {"the default list's order", {"tool.cmd", "tool.exe"}, std::nullopt, "tool", "tool.exe"},
        {"only PATHEXT's extensions", {"console.msc"}, ".EXE;.CMD", "console", std::nullopt},
        {"empty entries skipped", {"winget.exe"}, ";;.EXE;", "winget", "winget.exe"},
        {"spelled as the file is", {"Pandoc.Exe"}, ".EXE", "pandoc", "pandoc.Exe"},
        {"a name with an extension as written", {"git.exe"}, ".EXE", "git.exe", "git.exe"},
        {"nothing added to an extension", {"tool.x.exe"}, ".EXE", "tool.x", std::nullopt},
        {"nothing added to an extension", {"git.exe.exe"}, ".EXE", "git.exe", std::nullopt},
        {"nothing there", {"other.exe"}, ".EXE", "pandoc", std::nullopt},
    };
    for (const auto& c : cases) {
        const test::TempDir folder;
        for (const auto& file : c.files)
            test::write_file(folder / file, "");
        // With nothing given the variable is unset, and the search falls back on its own list,
        // which has .msc in it and .exe before .cmd.
        const test::ScopedEnv pathext("PATHEXT", c.pathext);
        const auto found = program_in_folder(folder.path(), c.name);
        if (c.found) {
            ASSERT_TRUE(found) << c.why << ": " << c.name;
            EXPECT_EQ(found->parent_path(), folder.path()) << c.why;
            // Compared as text because Windows ignores case when it opens a file, so a mere
            // existence check would accept any spelling. "pandoc" with .EXE and a file Pandoc.Exe
            // gives "pandoc.Exe": the base as asked for, the extension as on disk.
            EXPECT_EQ(found->filename().string(), *c.found) << c.why;
        } else {
            // found->string() is evaluated only when the expectation fails, which is when there is
            // a path to show.
            EXPECT_FALSE(found) << c.why << ": " << found->string();
        }
    }
}

TEST(ProgramInFolder, AFolderCountsForNoExtension) {
    const test::TempDir folder;
    // Both folders come before pandoc.exe in the search, one as the bare name and one through
    // .COM, so a test for mere existence would stop at them.
    fs::create_directories(folder / "pandoc");
    fs::create_directories(folder / "pandoc.com");
    test::write_file(folder / "pandoc.exe", "");
    const test::ScopedEnv pathext("PATHEXT", ".COM;.EXE");
    EXPECT_EQ(program_in_folder(folder.path(), "pandoc"), folder / "pandoc.exe");
    // With the file gone only the two folders match, and the answer has to be nothing rather than
    // one of them.
    fs::remove(folder / "pandoc.exe");
    EXPECT_FALSE(program_in_folder(folder.path(), "pandoc"));
}

}  // namespace
}  // namespace orvanel::system
