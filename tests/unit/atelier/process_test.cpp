/*
 * Runs small shell scripts through run_program and run_tool and checks what comes back. Each test
 * writes its script into its own temporary folder and passes the path on. A program that ran gives
 * its two streams and exit code, even when that code is not zero; one that timed out or did not
 * start gives an error text. run_tool turns a non-zero exit into an error made of the output's
 * tail, whose trimming and length are checked on output_tail directly.
 */
#include "atelier/process.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

TEST(RunProgram, CapturesBothStreamsAndExitCode) {
    TempDir dir;
    const auto p = write_script(dir / "p", "echo out; echo err >&2; exit 3");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "out\n");
    EXPECT_EQ(r->standard_error, "err\n");
    EXPECT_EQ(r->exit_code, 3);
}

// A shell in between would expand $HOME and the star, split "a b" and could drop the empty
// argument; the brackets make each argument's borders visible.
TEST(RunProgram, ArgumentsArePassedAsIsWithoutShell) {
    TempDir dir;
    const auto p = write_script(dir / "p", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    const auto r = run_program(p, {"a b", "$HOME", "*", ""}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "[a b][$HOME][*][]");
}

// cat ends only at the end of its input, so an inherited or open input would hold the script until
// the timeout.
TEST(RunProgram, StandardInputIsEmpty) {
    TempDir dir;
    const auto p = write_script(dir / "p", "cat; echo done");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "done\n");
}

TEST(RunProgram, TimeoutKillsTheProgram) {
    TempDir dir;
    // exec replaces the shell, so the process that gets killed is the sleep itself.
    const auto p = write_script(dir / "p", "echo started; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_program(p, {}, 1s);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "timeout");
    EXPECT_GE(took, 1s);
    // The bound lies between the 1 s timeout and the 30 s sleep: passing it shows that the program
    // was not waited for.
    EXPECT_LT(took, 10s);
}

TEST(RunProgram, TimeoutDoesNotWaitForGrandchildrenHoldingThePipes) {
    TempDir dir;
    // The background sleep inherits both pipes and keeps them open after its parent is killed, so
    // waiting for their end would take 30 s.
    const auto p = write_script(dir / "p", "sleep 30 & exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_program(p, {}, 1s).error(), "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// Both outputs are far larger than a pipe holds. Reading one stream to its end before the other
// would leave the program blocked on the full one.
TEST(RunProgram, SeveralMegabytesOnBothPipesAtOnce) {
    TempDir dir;
    const auto p = write_script(dir / "p",
                                "head -c 4000000 /dev/zero | tr '\\0' o & "
                                "head -c 3000000 /dev/zero | tr '\\0' e >&2; wait");
    const auto r = run_program(p, {}, 30s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output.size(), 4000000U);
    EXPECT_EQ(r->standard_error.size(), 3000000U);
    EXPECT_EQ(r->standard_output.find_first_not_of('o'), std::string::npos);
}

TEST(RunProgram, InvalidUtf8BecomesReplacementCharacter) {
    TempDir dir;
    // Octal 351 is the byte E9, which opens a three-byte sequence; the line feed after it breaks
    // that off and must itself survive.
    const auto p = write_script(dir / "p", R"(printf 'caf\351\n'; printf '\377' >&2)");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "caf\xEF\xBF\xBD\n");
    EXPECT_EQ(r->standard_error, "\xEF\xBF\xBD");
}

// A program ended by a signal reports 128 plus the signal's number, as shells do: 137 for signal
// 9, 143 for TERM.
TEST(RunProgram, ExitCodesAndSignals) {
    TempDir dir;
    EXPECT_EQ(run_program(write_script(dir / "a", "exit 255"), {}, 5s)->exit_code, 255);
    EXPECT_EQ(run_program(write_script(dir / "b", "kill -9 $$"), {}, 5s)->exit_code, 128 + 9);
    EXPECT_EQ(run_program(write_script(dir / "c", "kill -TERM $$"), {}, 5s)->exit_code, 128 + 15);
}

TEST(RunProgram, StartFailuresAreTheSystemsMessage) {
    TempDir dir;
    EXPECT_EQ(run_program((dir / "missing").string(), {}, 5s).error(), "No such file or directory");
    // The file exists but is not made executable, hence a different message from that for the
    // missing one.
    test::write_file(dir / "plain", "not a program");
    EXPECT_EQ(run_program((dir / "plain").string(), {}, 5s).error(), "Permission denied");
}

TEST(RunTool, NonZeroExitGivesTheOutputTail) {
    TempDir dir;
    EXPECT_TRUE(run_tool(write_script(dir / "ok", "echo fine"), {}));
    EXPECT_EQ(run_tool(write_script(dir / "e", "echo 'bad input' >&2; exit 3"), {}).error(),
              "bad input");
    // Standard error holds only white space here, so the tail comes from standard output, trimmed.
    EXPECT_EQ(run_tool(write_script(dir / "o", "echo ' only stdout '; echo '  ' >&2; exit 1"), {})
                  .error(),
              "only stdout");
    EXPECT_EQ(run_tool(write_script(dir / "s", "exit 2"), {}).error(), "");
    EXPECT_EQ(run_tool((dir / "missing").string(), {}).error(), "No such file or directory");
}

TEST(OutputTail, LastTwoThousandCharactersAfterTrimming) {
    const std::string head(500, 'h');
    const std::string tail(2000, 't');
    EXPECT_EQ(output_tail(head + tail), tail);
    EXPECT_EQ(output_tail("\n  short message \r\n"), "short message");
    EXPECT_EQ(output_tail(""), "");
    EXPECT_EQ(output_tail(" \n\t "), "");
    // 2001 two-byte letters are 4002 bytes; dropping the first letter leaves 2000 characters in
    // 4000 bytes.
    std::string accented;
    for (int i = 0; i < 2001; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(output_tail(accented).size(), 4000U);  // characters, not bytes
}

}  // namespace
}  // namespace orvanel::atelier
