// The main-thread check on Windows: quiet on the thread the program started on, a line on the
// standard error stream naming the caller anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

void kept_to_the_main_thread() {
    assert_main_thread();
}

TEST(MainThread, ACallOffTheMainThreadIsReportedWithTheCallersName) {
    testing::internal::CaptureStderr();
    kept_to_the_main_thread();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    std::thread(kept_to_the_main_thread).join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("kept_to_the_main_thread"), std::string::npos) << said;
    EXPECT_NE(said.find("was called off the main thread"), std::string::npos) << said;
}

}  // namespace
}  // namespace orvanel::shell
