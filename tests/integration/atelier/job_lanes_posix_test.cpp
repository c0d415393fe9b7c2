// Quick jobs beside long ones on the shared pool: with every long-job worker waiting on a server
// that does not answer, detection, refusals and the shell's file commands still answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "atelier/atelier.h"
#include "base/json.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "system/job_pool.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;

// Reads every request and answers none until released; then it closes them all, and every
// later one at once, which ends each waiting download with an error.
class HoldingServer {
  public:
    HoldingServer() = default;
    HoldingServer(const HoldingServer&) = delete;
    HoldingServer& operator=(const HoldingServer&) = delete;
    // The held requests end first, so the server's stop need not wait for them.
    ~HoldingServer() { release(); }

    std::string url(std::string_view path) const { return server_.url(std::string(path)); }

    bool wait_for_connections(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return accepted_ >= count; });
    }
    std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return accepted_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    void hold(const test::LoopbackRequest&, const test::LoopbackServer::Send&) {
        std::unique_lock lock(mutex_);
        ++accepted_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t accepted_ = 0;
    bool released_ = false;
    // Last: it stops before what its handler uses goes.
    test::LoopbackServer server_{
        [this](const test::LoopbackRequest& request, const test::LoopbackServer::Send& send) {
            hold(request, send);
        }};
};

// The names of the answers in the order they arrived.
class Arrivals {
  public:
    JobDone note(std::string name) {
        return [this, name](std::string) { add(name); };
    }
    void add(const std::string& name) {
        std::lock_guard lock(mutex_);
        names_.push_back(name);
        changed_.notify_all();
    }
    bool wait_for(std::size_t count, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return names_.size() >= count; });
    }
    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        return names_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
};

TEST(JobLanes, QuickJobsAnswerWhileEveryLongJobWaitsOnASilentServer) {
    test::TempDir temp;
    const auto folder = std::filesystem::canonical(temp.path());
    scope::FolderScope scope;
    ASSERT_TRUE(scope.add_pick(folder, scope::PickKind::folder_recursive));
    HoldingServer server;
    // The arrivals outlive every job that notes into them, whatever the test's outcome.
    static Arrivals arrivals;

    // More downloads than the long-job workers, half of them relayed; the rest queue.
    const std::size_t downloads = system::kSharedLaneCap + 4;
    for (std::size_t i = 0; i < downloads; ++i) {
        const Json request = {{"dir", folder.string()},
                              {"url", server.url("/" + std::to_string(i))}};
        if (i % 2 == 0)
            run_command("atelier_download", to_json_text(request), scope.folder_check(),
                        arrivals.note("download"));
        else
            run_command("atelier_relay",
                        to_json_text(Json{{"kind", "download"}, {"args", request}}),
                        scope.folder_check(), arrivals.note("download"));
    }
    ASSERT_TRUE(server.wait_for_connections(system::kSharedLaneCap, 60s))
        << "only " << server.connections() << " downloads reached the server";

    run_command("atelier_detect", R"({"ids":[]})", nullptr, arrivals.note("detect"));
    run_command("atelier_relay", R"({"kind":"install","args":{"id":"git"}})", nullptr,
                arrivals.note("relay refusal"));
    run_command("atelier_relay", R"({"kind":"detect","args":{"ids":[]}})", nullptr,
                arrivals.note("relayed detect"));
    system::JobPool::shared().submit([] { arrivals.add("file command"); });
    // Generous: quick work answers at once; queued behind the downloads it would wait for them.
    EXPECT_TRUE(arrivals.wait_for(4, 30s));
    EXPECT_EQ(server.connections(), system::kSharedLaneCap)
        << "relayed downloads took quick workers";
    EXPECT_EQ(system::JobPool::shared().worker_count(system::JobLane::slow),
              system::kSharedLaneCap);

    server.release();
    ASSERT_TRUE(arrivals.wait_for(4 + downloads, 120s));
    const auto names = arrivals.names();
    std::vector<std::string> first(names.begin(), names.begin() + 4);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"detect", "file command", "relay refusal",
                                               "relayed detect"}));
    EXPECT_EQ(std::count(names.begin() + 4, names.end(), "download"),
              static_cast<std::ptrdiff_t>(downloads));
}

}  // namespace
}  // namespace orvanel::atelier
