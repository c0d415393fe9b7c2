/*
 * Runs update_loop and start_update_thread against a plain http server and checks what reaches the
 * report callback and when. The endpoint is http, so a check ends in a refusal that is reported
 * without a request being sent; the number of errors in Reports therefore stands for the number of
 * checks made. The loop's thread adds those errors while the test's thread waits for them, with
 * one mutex between the two. The last tests point the process's stderr at a file and read back the
 * line report_to_stderr writes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support.h"
#include "update/update.h"

namespace orvanel::update {
namespace {

using namespace std::chrono_literals;
using testing::PlainServer;
using testing::ScriptedPrompt;
using testing::TempDir;

// Collects what the loop reports, and lets a test wait for a number of reports.
class Reports {
  public:
    // The callback holds a bare pointer to this object, so it must outlive any thread that may
    // still report. The loop tests declare it before their jthread, which is joined first.
    Report sink() {
        return [this](const std::string& error) {
            const std::lock_guard lock(mutex_);
            errors_.push_back(error);
            changed_.notify_all();
        };
    }
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Gives up after ten seconds and returns what has come so far, so a caller must check the
        // size. More than `count` errors may be there too, and a count of 0 returns at once.
        changed_.wait_for(lock, 10s, [&] { return errors_.size() >= count; });
        return errors_;
    }
    UpdateHost host() {
        return {.prompt = std::make_shared<ScriptedPrompt>(),
                .restart = [](const std::filesystem::path&) -> std::expected<void, std::string> {
                    ADD_FAILURE() << "nothing is installed, so nothing restarts";
                    return {};
                },
                .report = sink()};
    }
    std::size_t count() {
        const std::lock_guard lock(mutex_);
        return errors_.size();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> errors_;
};

// The copy's kind and the version fill the endpoint's placeholders: appimage and 0.3.3 come back
// at the end of the path in the first test's expected error.
UpdateChannel http_channel(const PlainServer& server) {
    return {.endpoint = Url::parse(server.url("/app/t/update/{{target}}/{{arch}}/{{bundle_type}}/"
                                              "{{current_version}}"))
                            .value(),
            .public_key = {},
            .copy = {PackageKind::appimage, "/tmp/none.AppImage"},
            .version = "0.3.3",
            .ca_file = {}};
}

TEST(UpdateLoop, ReportsEveryFailedCheckAndKeepsChecking) {
    const PlainServer server;
    Reports reports;
    const UpdateHost host = reports.host();
    std::jthread thread([&](std::stop_token stop) {
        update_loop(http_channel(server), host, {.first_wait = 1ms, .interval = 1ms}, stop);
    });
    // Three reports, since a single one would not show that the loop goes on after a failure.
    const auto errors = reports.wait_for(3);
    // Joining before the request count is read makes sure no check is still under way.
    thread.request_stop();
    thread.join();
    ASSERT_GE(errors.size(), 3u);
    for (const std::string& error : errors) {
        EXPECT_EQ(error, "refused the update endpoint " +
                             server.url("/app/t/update/linux/x86_64/appimage/0.3.3") +
                             ": only https is allowed");
    }
    EXPECT_EQ(server.requests(), 0);
}

TEST(UpdateLoop, WaitsBeforeTheFirstCheckAndBetweenChecks) {
    const PlainServer server;
    Reports reports;
    const UpdateHost host = reports.host();
    {
        // Leaving the block requests a stop and joins, so a loop that slept through the request
        // would hold the test for an hour.
        std::jthread first_wait([&](std::stop_token stop) {
            update_loop(http_channel(server), host, {.first_wait = 1h, .interval = 1ms}, stop);
        });
    }  // stopped during the first wait
    EXPECT_EQ(reports.count(), 0u);
    {
        std::jthread interval([&](std::stop_token stop) {
            update_loop(http_channel(server), host, {.first_wait = 0ms, .interval = 1h}, stop);
        });
        // Without this wait the stop could come before the first check, and the count would be 0
        // instead of 1.
        reports.wait_for(1);
    }  // stopped during the long wait after the first check
    EXPECT_EQ(reports.count(), 1u);
}

// A copy built from source says so as the thread would start, once, and nothing checks after
// it: an immediate check would otherwise have reported its refusal of the http endpoint.
TEST(UpdateThread, ACopyBuiltFromSourceSaysSoOnceAndChecksNothing) {
    const PlainServer server;
    Reports reports;
    UpdateChannel channel = http_channel(server);
    channel.copy = {PackageKind::unknown, "/usr/bin/orvanel"};
    start_update_thread(channel, reports.host(), {.first_wait = 0ms, .interval = 0ms});
    // wait_for(0) does not wait, so the message must have been reported before start_update_thread
    // returned.
    EXPECT_EQ(reports.wait_for(0), std::vector<std::string>{std::string(kBuiltFromSource)});
    EXPECT_EQ(server.requests(), 0);
}

TEST(UpdateLoop, TheDefaultWaitsAreTwentySecondsAndSixHours) {
    const LoopTimes times;
    EXPECT_EQ(times.first_wait, 20s);
    EXPECT_EQ(times.interval, 6h);
}

// What report_to_stderr writes for `error`.
std::string reported(const std::string& error) {
    const TempDir folder;
    const auto file = folder.path() / "stderr";
    std::fflush(stderr);
    // dup2 closes the old descriptor 2, so this duplicate is what lets the real stderr be put
    // back.
    const int saved = ::dup(2);
    const int redirected = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(redirected, 2);
    report_to_stderr(error);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(redirected);
    return testing::read_file(file);
}

TEST(ReportToStderr, WritesOneUpdateCheckLine) {
    EXPECT_EQ(reported("the update server answered with status 500"),
              "update check: the update server answered with status 500\n");
}

// A package manager's message of several lines is folded into the one line.
TEST(ReportToStderr, FoldsLineBreaksIntoOneLine) {
    struct Case {
        std::string error;
        std::string line;
    };
    // A run of breaks and the blanks around it becomes one space, and none is left at either end.
    // The \x literals are split because a hex escape would swallow a following b, c or d as
    // another digit.
    const Case cases[] = {
        {"pkexec dpkg -i failed: exited with code 1: dpkg: error\n  dpkg: cannot install",
         "pkexec dpkg -i failed: exited with code 1: dpkg: error dpkg: cannot install"},
        {"one\r\n\r\ntwo \n\tthree\n", "one two three"},
        {"\nfirst\vsecond\fthird\rfourth", "first second third fourth"},
        {"a\xC2\x85"
         "b\xE2\x80\xA8"
         "c\xE2\x80\xA9"
         "d",
         "a b c d"},
        {"\n\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reported(c.error), "update check: " + c.line + "\n") << c.error;
}

}  // namespace
}  // namespace orvanel::update
