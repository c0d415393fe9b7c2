// The run's own rules, the same on every system: its output and exit code, and what becomes of
// a program at its time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "system/process.h"

namespace orvanel::system {
namespace {

using namespace std::chrono_literals;

const std::string kChild = OV_RUN_CHILD;

TEST(RunProcess, CollectsBothOutputsAndTheExitCodeOfAProgramThatEndsInTime) {
    const auto run = run_process(kChild, {"--say", "out", "err", "7"}, {.timeout = 60s});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->standard_output, "out");
    EXPECT_EQ(run->standard_error, "err");
    EXPECT_EQ(run->exit_code, 7);
}

// A program that never ends fails the run with "timeout", in its own group or in this one's.
TEST(RunProcess, AProgramStillRunningAtItsTimeOutIsEndedAndTheRunTimesOut) {
    for (const ProcessGroup group : {ProcessGroup::own, ProcessGroup::shared}) {
        const auto run = run_process(kChild, {"--forever"}, {.timeout = 300ms, .group = group});
        ASSERT_FALSE(run.has_value()) << "group " << static_cast<int>(group);
        EXPECT_EQ(run.error(), kTimeoutText);
    }
}

// A version probe whose program starts another that keeps its output open: the run ends at
// the time-out (what was started with it) and counts with what the program wrote.
TEST(RunProcess, AProgramThatEndedLeavingAHolderOfItsOutputCountsAtTheTimeOut) {
    const auto run = run_process(kChild, {"--leave-behind", kChild}, {.timeout = 5s});
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->standard_output, "tool 1.0");
    EXPECT_EQ(run->exit_code, 0);
}

}  // namespace
}  // namespace orvanel::system
