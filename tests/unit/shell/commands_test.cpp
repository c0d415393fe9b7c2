/*
 * Checks how the atelier command handler treats names and arguments: its return value says whether
 * it takes the name, and a taken command answers through the callback.
 */
#include <gtest/gtest.h>

#include <future>

#include "shell/facilities.h"

namespace orvanel::shell {
namespace {

TEST(CommandHandler, KnowsTheSixAtelierCommandsOnly) {
    CommandHandler commands = atelier_commands();
    for (const char* name : {"atelier_nope", "detect", "fs:read_file", "dialog:open", "", "run_job",
                             "ATELIER_DETECT"}) {
        bool called = false;
        EXPECT_FALSE(commands(name, "{}", [&](std::string) { called = true; })) << name;
        EXPECT_FALSE(called) << name;
    }
    std::promise<std::string> answer;
    ASSERT_TRUE(commands("atelier_relay", "not json",
                         [&](std::string text) { answer.set_value(std::move(text)); }));
    auto future = answer.get_future();
    // The answer may come from another thread; the limit turns one that never comes into a
    // failure, not a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_NE(future.get().find("\"ok\":false"), std::string::npos);
}

}  // namespace
}  // namespace orvanel::shell
