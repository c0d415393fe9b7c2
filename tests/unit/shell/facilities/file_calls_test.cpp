// Where the file commands run: writes that wait on their page for the next piece of their
// contents hold no worker that the other file commands need.
#include "shell/facilities/file_calls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel::shell {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Pages that send nothing until let go: each body read waits, as on a page that is slow to send.
struct HeldPages {
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool let_go = false;
    std::vector<IpcReply> replies;

    BodyReader body() {
        auto sent = std::make_shared<bool>(false);
        return [this, sent](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
            std::unique_lock lock(mutex);
            if (*sent) {
                return 0;
            }
            ++waiting;
            changed.notify_all();
            changed.wait(lock, [this] { return let_go; });
            *sent = true;
            buffer[0] = 'w';
            return 1;
        };
    }
    IpcRespond respond() {
        return [this](IpcReply reply) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(reply));
            changed.notify_all();
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        let_go = true;
        changed.notify_all();
    }
};

TEST(FileCalls, WritesWaitingOnTheirPagesLeaveTheOtherFileCommandsAWorker) {
    const test::TempDir temp;
    const fs::path root = fs::canonical(temp.path());
    scope::FolderScope scope;
    ASSERT_TRUE(scope.add_pick(root, scope::PickKind::folder_recursive));
    MemoryBudget reads(1000);
    constexpr int kWorkers = 2;
    system::JobPool pool(kWorkers);
    HeldPages pages;
    for (int i = 0; i < kWorkers + 1; ++i) {
        run_file_call(reads, pool,
                      {.command = "fs:write_file",
                       .args = {{"path", (root / ("w" + std::to_string(i))).string()}},
                       .body = pages.body()},
                      scope.folder_check(), pages.respond());
    }
    std::unique_lock lock(pages.mutex);
    ASSERT_TRUE(pages.changed.wait_for(lock, 30s, [&] { return pages.waiting == kWorkers; }));
    lock.unlock();

    // Every worker a lane may have is held by a write; a small call and a read still answer.
    run_file_call(reads, pool, {.command = "fs:exists", .args = {{"path", root.string()}}},
                  scope.folder_check(), pages.respond());
    test::write_file(root / "r", "read me");
    run_file_call(reads, pool,
                  {.command = "fs:read_text_file", .args = {{"path", (root / "r").string()}}},
                  scope.folder_check(), pages.respond());
    lock.lock();
    const bool answered =
        pages.changed.wait_for(lock, 30s, [&] { return pages.replies.size() == 2; });
    lock.unlock();
    pages.release();
    ASSERT_TRUE(answered) << "the small calls waited behind the writes";
    lock.lock();
    EXPECT_EQ(pages.waiting, kWorkers);  // the third write still waits for a worker
    std::vector<std::string> bodies;
    for (const IpcReply& reply : pages.replies) {
        bodies.push_back(reply.body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"true", "read me"}));

    // Once the pages send, every write goes through.
    ASSERT_TRUE(
        pages.changed.wait_for(lock, 30s, [&] { return pages.replies.size() == kWorkers + 3; }));
    for (int i = 0; i < kWorkers + 1; ++i) {
        EXPECT_TRUE(pages.replies[2 + i].ok()) << pages.replies[2 + i].body;
        EXPECT_EQ(test::read_file(root / ("w" + std::to_string(i))), "w");
    }
}

}  // namespace
}  // namespace orvanel::shell
