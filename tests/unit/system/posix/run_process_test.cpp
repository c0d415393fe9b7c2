// The program runner, run to its end: its streams, arguments and input, its time-out (which ends
// what the program left behind too), its exit codes and its start failures.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "support/temp_dir.h"
#include "system/kept_output.h"
#include "system/process.h"

namespace orvanel::system {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

// True when the process whose number `pid_file` holds has ended within `limit` (or was gone
// already): its pidfd turns readable at its end.
bool ends_within(const std::filesystem::path& pid_file, std::chrono::milliseconds limit) {
    const pid_t pid = std::stoi(test::read_file(pid_file));
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        return errno == ESRCH;
    pollfd entry{pidfd, POLLIN, 0};
    const bool ended = ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
    ::close(pidfd);
    return ended;
}

TEST(RunProcess, CapturesBothStreamsAndExitCode) {
    TempDir dir;
    const auto p = write_script(dir / "p", "echo out; echo err >&2; exit 3");
    const auto r = run_process(p, {}, {.timeout = 5s});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "out\n");
    EXPECT_EQ(r->standard_error, "err\n");
    EXPECT_EQ(r->exit_code, 3);
}

TEST(RunProcess, ArgumentsArePassedAsIsWithoutShell) {
    TempDir dir;
    const auto p = write_script(dir / "p", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
    const auto r = run_process(p, {"a b", "$HOME", "*", ""}, {.timeout = 5s});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "[a b][$HOME][*][]");
}

TEST(RunProcess, StandardInputIsEmpty) {
    TempDir dir;
    const auto p = write_script(dir / "p", "cat; echo done");
    const auto r = run_process(p, {}, {.timeout = 5s});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "done\n");
}

TEST(RunProcess, TimeoutKillsTheProgram) {
    TempDir dir;
    const auto p = write_script(dir / "p", "echo started; exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_process(p, {}, {.timeout = 1s});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "timeout");
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 10s);
}

TEST(RunProcess, TimeoutDoesNotWaitForGrandchildrenHoldingThePipes) {
    TempDir dir;
    const auto p = write_script(dir / "p", "sleep 30 & exec sleep 30");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_process(p, {}, {.timeout = 1s}).error(), "timeout");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

// A time-out ends everything the program started, whether or not it holds the output.
TEST(RunProcess, TimeoutKillsWhatTheProgramLeftRunningToo) {
    for (const std::string background : {"/bin/sleep 60 &", "/bin/sleep 60 >/dev/null 2>&1 &"}) {
        TempDir dir;
        const auto pid_file = dir / "background";
        const auto p = write_script(
            dir / "p", background + " echo $! > '" + pid_file.string() + "'; exec /bin/sleep 60");
        const auto start = std::chrono::steady_clock::now();
        const auto r = run_process(p, {}, {.timeout = 1s});
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << background;
        ASSERT_FALSE(r) << background;
        EXPECT_EQ(r.error(), "timeout");
        EXPECT_TRUE(ends_within(pid_file, 5s)) << background << ": still running";
    }
}

// A version probe whose program starts a helper that keeps standard output open: the run ends
// at the time-out with what the program wrote, and the helper is ended.
TEST(RunProcess, AProgramThatEndsLeavingAChildHoldingItsOutputEndsAtTheTimeout) {
    TempDir dir;
    const auto pid_file = dir / "background";
    const auto p = write_script(
        dir / "p", "echo 'tool 1.0'; /bin/sleep 60 & echo $! > '" + pid_file.string() + "'");
    const auto start = std::chrono::steady_clock::now();
    const auto r = run_process(p, {}, {.timeout = 1s});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "tool 1.0\n");
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_TRUE(ends_within(pid_file, 5s)) << "the helper still runs";
}

// Megabytes on both pipes at once neither block the program nor stay in memory: what is kept
// holds each stream's first line and last words.
TEST(RunProcess, SeveralMegabytesOnBothPipesAtOnce) {
    TempDir dir;
    const auto p = write_script(dir / "p",
                                "{ echo 'out 1'; head -c 40000000 /dev/zero | tr '\\0' o;"
                                "  echo 'out end'; } & "
                                "{ echo 'err 1'; head -c 30000000 /dev/zero | tr '\\0' e;"
                                "  echo 'err end'; } >&2; wait");
    const auto r = run_process(p, {}, {.timeout = 60s});
    ASSERT_TRUE(r) << r.error();
    constexpr std::size_t kMost = kKeptHead + 2 * kKeptTail;
    for (const auto& [text, first, last] :
         {std::tuple{r->standard_output, "out 1\n", "oout end\n"},
          std::tuple{r->standard_error, "err 1\n", "eerr end\n"}}) {
        EXPECT_LE(text.size(), kMost);
        EXPECT_TRUE(text.starts_with(first)) << first;
        EXPECT_TRUE(text.ends_with(last)) << last;
    }
}

TEST(RunProcess, ExitCodesAndSignals) {
    TempDir dir;
    EXPECT_EQ(run_process(write_script(dir / "a", "exit 255"), {}, {.timeout = 5s})->exit_code,
              255);
    EXPECT_EQ(run_process(write_script(dir / "b", "kill -9 $$"), {}, {.timeout = 5s})->exit_code,
              128 + 9);
    EXPECT_EQ(run_process(write_script(dir / "c", "kill -TERM $$"), {}, {.timeout = 5s})->exit_code,
              128 + 15);
}

TEST(RunProcess, StartFailuresAreTheSystemsMessage) {
    TempDir dir;
    EXPECT_EQ(run_process((dir / "missing").string(), {}, {.timeout = 5s}).error(),
              "No such file or directory");
    test::write_file(dir / "plain", "not a program");
    EXPECT_EQ(run_process((dir / "plain").string(), {}, {.timeout = 5s}).error(),
              "Permission denied");
}

}  // namespace
}  // namespace orvanel::system
