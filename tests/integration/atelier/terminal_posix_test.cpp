// The orvanel-atelier program: the folder scope given with --allow makes opening and converting
// usable from a terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "atelier/programs/programs.h"
#include "support/fixtures.h"
#include "support/records.h"

namespace fs = std::filesystem;
using orvanel::test::write_file;

namespace {

// Runs the built orvanel-atelier program as a child process and checks what a terminal user would
// see: the JSON line, the exit code and the files left behind. The fixture writes one folder to be
// allowed and one to stay outside. Each test passes its arguments through terminal(), so the scope
// comes only from the --allow given in that run.
const fs::path kProgram = fs::path(OV_BINARY_DIR) / "orvanel-atelier";

// If the program cannot be run, the failure is noted and an empty output returned, so the caller's
// own checks still run.
orvanel::atelier::ProgramOutput terminal(const std::vector<std::string>& arguments) {
    const auto output =
        orvanel::atelier::run_program(kProgram.string(), arguments, std::chrono::seconds(60));
    EXPECT_TRUE(output) << output.error();
    return output.value_or(orvanel::atelier::ProgramOutput{});
}

class Terminal : public orvanel::test::TempFolderTest {
  protected:
    void SetUp() override {
        write_file(root / "picked/notes.md", "# Notes\n\nDu texte.\n");
        write_file(root / "elsewhere/secret.md", "x");
    }
    // The paths go into the JSON text unescaped, so they must not hold quotes or backslashes.
    std::string convert_request(const std::string& source, const std::string& output) {
        return R"({"source":")" + (root / source).string() + R"(","output":")" +
               (root / output).string() + R"(","format":"docx"})";
    }
};

TEST_F(Terminal, AllowedFoldersCanBeConverted) {
    // "picked/out" does not exist beforehand; the conversion has to create it.
    const auto run = terminal({"--allow", (root / "picked").string(), "atelier_convert",
                               convert_request("picked/notes.md", "picked/out/notes.docx")});
    EXPECT_EQ(run.standard_output, "{\"ok\":true}\n");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(fs::is_regular_file(root / "picked/out/notes.docx"));
}

TEST_F(Terminal, EverythingElseIsOutsideTheScope) {
    // Without --allow nothing is in scope, not even a source and output side by side.
    const auto none =
        terminal({"atelier_convert", convert_request("picked/notes.md", "picked/a.docx")});
    EXPECT_EQ(none.standard_output,
              "{\"error\":\"outside the folders you opened\",\"ok\":false}\n");
    // Here the output is inside the allowed folder and only the source is not, which is enough for
    // a refusal.
    const auto other = terminal({"--allow", (root / "picked").string(), "atelier_convert",
                                 convert_request("elsewhere/secret.md", "picked/b.docx")});
    EXPECT_EQ(other.standard_output,
              "{\"error\":\"outside the folders you opened\",\"ok\":false}\n");
    EXPECT_FALSE(fs::exists(root / "picked/a.docx"));
    EXPECT_FALSE(fs::exists(root / "picked/b.docx"));
}

TEST_F(Terminal, OpeningStartsTheDesktopsOpener) {
    // Writes each argument on a line of its own, so a path split in two would show as two lines.
    write_file(root / "bin/xdg-open",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (root / "opened.record").string() + "'\n");
    fs::permissions(root / "bin/xdg-open", fs::perms::owner_all);
    // Only this folder is searched, so the desktop's real opener cannot start. The script itself
    // needs no PATH: /bin/sh is absolute and printf is built into the shell.
    orvanel::test::ScopedEnv path("PATH", (root / "bin").string());
    const auto run = terminal({"--allow", (root / "picked").string(), "atelier_open",
                               R"({"path":")" + (root / "picked/notes.md").string() + "\"}"});
    EXPECT_EQ(run.standard_output, "{\"ok\":true}\n");
    // The program may answer before the opener has run, so the record has to be waited for.
    ASSERT_TRUE(orvanel::test::wait_for_file(root / "opened.record"));
    // The stand-in may still be writing; its whole line ends with a line break.
    for (int i = 0; i < 100 && !orvanel::test::read_file(root / "opened.record").ends_with('\n');
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(orvanel::test::read_lines(root / "opened.record"),
              std::vector<std::string>{(root / "picked/notes.md").string()});
}

TEST_F(Terminal, AnAllowedPathThatDoesNotExistIsAUsageError) {
    const auto run = terminal({"--allow", (root / "missing").string(), "atelier_detect", "{}"});
    // Exit code 2 marks the usage error; the message names the path on standard error and leaves
    // standard output empty for whoever reads JSON there.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_NE(run.standard_error.find("missing"), std::string::npos) << run.standard_error;
    EXPECT_EQ(run.standard_output, "");
}

}  // namespace
