/*
 * Runs small shell scripts through run_program and run_tool and checks what comes back: both
 * output streams, the exit code, or an error text. The time-out tests combine a short limit with
 * much longer sleeps, so elapsed time tells a kill from a natural end. Where a script leaves a
 * background process, it writes that process's number to a file, which ends_within reads after the
 * run. The last tests cover output_tail, the trimmed and shortened text of the kind run_tool gives
 * as its error.
 */
#include "atelier/programs/process.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

// True when the process whose number `pid_file` holds has ended within `limit` (or was gone
// already): its pidfd turns readable at its end.
bool ends_within(const std::filesystem::path& pid_file, std::chrono::milliseconds limit) {
    // std::stoi stops at the line feed that echo wrote after the number, and throws if the script
    // never got as far as writing one.
    const pid_t pid = std::stoi(test::read_file(pid_file));
    // A pidfd can be polled for a process that is not a child of this one, which waitpid could not
    // do for a script's background process.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd entry{pidfd, POLLIN, 0};
    // poll returns 1 once the process has ended, 0 when the limit passes first and -1 on an error;
    // the last two both count as not ended.
    const bool ended = ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
    ::close(pidfd);
    return ended;
}

TEST(RunProgram, CapturesBothStreamsAndExitCode) {
    TempDir dir;
    const auto p = write_script(dir / "p", "echo out; echo err >&2; exit 3");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "out\n");
    EXPECT_EQ(r->standard_error, "err\n");
    EXPECT_EQ(r->exit_code, 3);
}

TEST(RunProgram, ArgumentsArePassedAsIsWithoutShell) {
    TempDir dir;
    // The brackets make argument borders visible, so the empty last argument still shows up as [].
    const auto p = write_script(dir / "p", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    const auto r = run_program(p, {"a b", "$HOME", "*", ""}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "[a b][$HOME][*][]");
}

TEST(RunProgram, StandardInputIsEmpty) {
    TempDir dir;
    // cat returns at once only if its input is already at end of file; with an open, silent input
    // it would hold the run until the time-out.
    const auto p = write_script(dir / "p", "cat; echo done");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "done\n");
}

TEST(RunProgram, TimeoutKillsTheProgram) {
    TempDir dir;
    // exec puts sleep in the place of the shell, so the process that was started is itself the one
    // sleeping.
    const auto p = write_script(dir / "p", "echo started; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_program(p, {}, 1s);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "timeout");
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 10s);
}

TEST(RunProgram, TimeoutDoesNotWaitForGrandchildrenHoldingThePipes) {
    TempDir dir;
    // The background sleep inherits both pipes, so waiting for them to close after the kill would
    // take the full 30 seconds.
    const auto p = write_script(dir / "p", "sleep 30 & exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_program(p, {}, 1s).error(), "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A time-out ends everything the program started, whether or not it holds the output.
TEST(RunProgram, TimeoutKillsWhatTheProgramLeftRunningToo) {
    // The first command keeps the output pipes open; the second redirects both streams, so the
    // pipes give no sign that it is still alive.
    for (const std::string background : {"/bin/sleep 60 &", "/bin/sleep 60 >/dev/null 2>&1 &"}) {
        TempDir dir;
        const auto pid_file = dir / "background";
        const auto p = write_script(
            dir / "p", background + " echo $! > '" + pid_file.string() + "'; exec /bin/sleep 60");
        const auto start = std::chrono::steady_clock::now();
        const auto r = run_program(p, {}, 1s);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << background;
        ASSERT_FALSE(r) << background;
        EXPECT_EQ(r.error(), "timeout");
        // Up to 30 seconds for the run and 5 here stay below the 60 second sleep, so the process
        // cannot pass by ending on its own.
        EXPECT_TRUE(ends_within(pid_file, 5s)) << background << ": still running";
    }
}

// A version probe whose program starts a helper that keeps standard output open: the run ends
// at the time-out with what the program wrote, and the helper is ended.
TEST(RunProgram, AProgramThatEndsLeavingAChildHoldingItsOutputEndsAtTheTimeout) {
    TempDir dir;
    const auto pid_file = dir / "background";
    // Without exec or wait the shell exits with 0 right after its echoes, while the sleep keeps
    // standard output open.
    const auto p = write_script(
        dir / "p", "echo 'tool 1.0'; /bin/sleep 60 & echo $! > '" + pid_file.string() + "'");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_program(p, {}, 1s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // This time-out is no failure: the program itself had ended, so its output and exit code are
    // returned.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "tool 1.0\n");
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_TRUE(ends_within(pid_file, 5s)) << "the helper still runs";
}

// Megabytes on both pipes at once neither block the program nor stay in memory: what is kept
// holds each stream's first line and last words.
TEST(RunProgram, SeveralMegabytesOnBothPipesAtOnce) {
    TempDir dir;
    // The first group runs in the background while the second fills the other pipe; wait keeps the
    // shell alive until the first is done.
    const auto p = write_script(dir / "p",
                                "{ echo 'out 1'; head -c 40000000 /dev/zero | tr '\\0' o;"
                                "  echo 'out end'; } & "
                                "{ echo 'err 1'; head -c 30000000 /dev/zero | tr '\\0' e;"
                                "  echo 'err end'; } >&2; wait");
    const auto r = run_program(p, {}, 60s);
    ASSERT_TRUE(r) << r.error();
    constexpr std::size_t kMost = system::kKeptHead + 2 * system::kKeptTail;
    // The extra leading letter in each expected ending is the last filler byte, as no line feed
    // separates the filler from the final echo.
    for (const auto& [text, first, last] :
         {std::tuple{r->standard_output, "out 1\n", "oout end\n"},
          std::tuple{r->standard_error, "err 1\n", "eerr end\n"}}) {
        EXPECT_LE(text.size(), kMost);
        EXPECT_TRUE(text.starts_with(first)) << first;
        EXPECT_TRUE(text.ends_with(last)) << last;
    }
}

TEST(RunProgram, InvalidUtf8BecomesReplacementCharacter) {
    TempDir dir;
    // Octal 351 is the byte E9, which opens a three-byte sequence that the line feed breaks off;
    // 377 is FF, which UTF-8 never uses. Each becomes U+FFFD, and the line feed survives.
    const auto p = write_script(dir / "p", R"(printf 'caf\351\n'; printf '\377' >&2)");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "caf\xEF\xBF\xBD\n");
    EXPECT_EQ(r->standard_error, "\xEF\xBF\xBD");
}

TEST(RunProgram, ExitCodesAndSignals) {
    TempDir dir;
    EXPECT_EQ(run_program(write_script(dir / "a", "exit 255"), {}, 5s)->exit_code, 255);
    // An end by signal is reported as 128 plus the signal's number, as shells do: 137 here and 143
    // for TERM.
    EXPECT_EQ(run_program(write_script(dir / "b", "kill -9 $$"), {}, 5s)->exit_code, 128 + 9);
    EXPECT_EQ(run_program(write_script(dir / "c", "kill -TERM $$"), {}, 5s)->exit_code, 128 + 15);
}

TEST(RunProgram, StartFailuresAreTheSystemsMessage) {
    TempDir dir;
    EXPECT_EQ(run_program((dir / "missing").string(), {}, 5s).error(), "No such file or directory");
    test::write_file(dir / "plain", "not a program");
    EXPECT_EQ(run_program((dir / "plain").string(), {}, 5s).error(), "Permission denied");
}

// Standard error is preferred, and standard output is used when the former is only white space. In
// the long case " last words" takes 11 of the 2000 characters, which leaves 1989 for the x filler;
// the trailing line feeds are trimmed before counting.
TEST(RunTool, NonZeroExitGivesTheOutputTail) {
    TempDir dir;
    EXPECT_TRUE(run_tool(write_script(dir / "ok", "echo fine"), {}));
    EXPECT_EQ(run_tool(write_script(dir / "e", "echo 'bad input' >&2; exit 3"), {}).error(),
              "bad input");
    EXPECT_EQ(run_tool(write_script(dir / "o", "echo ' only stdout '; echo '  ' >&2; exit 1"), {})
                  .error(),
              "only stdout");
    EXPECT_EQ(run_tool(write_script(dir / "s", "exit 2"), {}).error(), "");
    // The tail of a long output, however much white space follows it.
    EXPECT_EQ(run_tool(write_script(dir / "l",
                                    "head -c 20000000 /dev/zero | tr '\\0' x >&2;"
                                    "echo ' last words' >&2; head -c 9000000 /dev/zero |"
                                    " tr '\\0' '\\n' >&2; exit 1"),
                       {})
                  .error(),
              std::string(1989, 'x') + " last words");
    EXPECT_EQ(run_tool((dir / "missing").string(), {}).error(), "No such file or directory");
}

TEST(OutputTail, LastTwoThousandCharactersAfterTrimming) {
    const std::string head(500, 'h');
    const std::string tail(2000, 't');
    EXPECT_EQ(output_tail(head + tail), tail);
    EXPECT_EQ(output_tail("\n  short message \r\n"), "short message");
    EXPECT_EQ(output_tail(""), "");
    EXPECT_EQ(output_tail(" \n\t "), "");
    std::string accented;
    // 2001 characters of two bytes each are 4002 bytes; dropping one whole character leaves 4000.
    for (int i = 0; i < 2001; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(output_tail(accented).size(), 4000U);  // characters, not bytes
}

}  // namespace
}  // namespace orvanel::atelier
