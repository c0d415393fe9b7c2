// The memory reads may hold at once: shares handed out first come first served, work that does
// not fit waiting for the shares before it, and the window's reads held back by it.
#include "shell/facilities/memory_budget.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "shell/facilities/file_reads.h"
#include "support/temp_dir.h"

namespace orvanel::shell {
namespace {

using namespace std::chrono_literals;

// Who started, in order, with the share each holds.
struct Starts {
    std::vector<int> order;
    std::vector<MemoryBudget::Share> shares;

    std::function<void(MemoryBudget::Share)> of(int who) {
        return [this, who](MemoryBudget::Share share) {
            order.push_back(who);
            shares.push_back(std::move(share));
        };
    }
};

TEST(MemoryBudget, WorkThatDoesNotFitWaitsItsTurn) {
    MemoryBudget budget(100);
    Starts starts;
    budget.admit(60, starts.of(1));
    budget.admit(50, starts.of(2));  // does not fit beside the first
    budget.admit(10, starts.of(3));  // would fit, but comes after one that waits
    EXPECT_EQ(starts.order, std::vector<int>{1});
    EXPECT_EQ(budget.out(), 60u);
    starts.shares[0].reset();
    EXPECT_EQ(starts.order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(budget.out(), 60u);
    starts.shares.clear();
    EXPECT_EQ(budget.out(), 0u);
}

TEST(MemoryBudget, AShareLargerThanTheBudgetGoesAlone) {
    MemoryBudget budget(100);
    Starts starts;
    budget.admit(10, starts.of(1));
    budget.admit(500, starts.of(2));
    budget.admit(0, starts.of(3));
    EXPECT_EQ(starts.order, std::vector<int>{1});
    starts.shares[0].reset();
    EXPECT_EQ(starts.order, (std::vector<int>{1, 2}));
    starts.shares[1].reset();
    EXPECT_EQ(starts.order, (std::vector<int>{1, 2, 3}));
    starts.shares.clear();
    EXPECT_EQ(budget.out(), 0u);
}

// Work whose share does not come within the budget's patience gives up, and never starts; work
// whose share comes in time starts and never gives up.
TEST(MemoryBudget, WorkThatWaitsPastThePatienceGivesUpInsteadOfStarting) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::string> seen;
        void add(std::string what) {
            std::lock_guard lock(mutex);
            seen.push_back(std::move(what));
            changed.notify_all();
        }
    } outcome;
    Starts starts;
    {
        MemoryBudget hasty(100, 1ms);
        hasty.admit(100, starts.of(1));
        hasty.admit(
            50, [&](MemoryBudget::Share) { outcome.add("started"); },
            [&] { outcome.add("gave up"); });
        std::unique_lock lock(outcome.mutex);
        ASSERT_TRUE(outcome.changed.wait_for(lock, 30s, [&] { return !outcome.seen.empty(); }));
        EXPECT_EQ(outcome.seen, std::vector<std::string>{"gave up"});
        EXPECT_EQ(hasty.out(), 100u);
        lock.unlock();
        starts.shares.clear();
        EXPECT_EQ(hasty.out(), 0u);
    }
    outcome.seen.clear();
    MemoryBudget patient(100, 1h);
    patient.admit(100, starts.of(2));
    MemoryBudget::Share later;
    patient.admit(
        50, [&](MemoryBudget::Share share) { later = std::move(share); },
        [&] { outcome.add("gave up"); });
    starts.shares.clear();
    EXPECT_EQ(patient.out(), 50u);
    later.reset();
    EXPECT_EQ(patient.out(), 0u);
    EXPECT_TRUE(outcome.seen.empty());
}

// Reads whose files do not fit the budget together answer one after the other: the next file is
// read only once the answer before it is gone, and every answer is whole.
TEST(FileReads, ReadsThatDoNotFitTogetherWaitForTheAnswersBefore) {
    const test::TempDir temp;
    const auto root = std::filesystem::canonical(temp.path());
    scope::FolderScope scope;
    ASSERT_TRUE(scope.add_pick(root, scope::PickKind::folder_recursive));
    for (int i = 0; i < 3; ++i) {
        test::write_file(root / std::to_string(i), std::string(700, static_cast<char>('a' + i)));
    }
    MemoryBudget budget(1000);
    system::JobPool pool(4);
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<IpcReply> replies;
    for (int i = 0; i < 3; ++i) {
        run_file_read(budget, pool,
                      {.command = "fs:read_text_file",
                       .args = {{"path", (root / std::to_string(i)).string()}}},
                      scope.folder_check(), [&](IpcReply reply) {
                          std::lock_guard lock(mutex);
                          replies.push_back(std::move(reply));
                          answered.notify_all();
                      });
    }
    std::unique_lock lock(mutex);
    for (std::size_t count = 1; count <= 3; ++count) {
        ASSERT_TRUE(answered.wait_for(lock, 30s, [&] { return replies.size() == count; }));
        EXPECT_EQ(budget.out(), 700u);
        // Only the answer in hand holds memory; the next read waits until it is handed over.
        EXPECT_EQ(replies.size(), count);
        EXPECT_EQ(replies.back().body.size(), 700u);
        replies.back().held.reset();
    }
    EXPECT_EQ(budget.out(), 0u);
}

}  // namespace
}  // namespace orvanel::shell

namespace orvanel::shell {
namespace {

// A read behind an answer its page never takes: the answer holds the memory, so the read fails
// with a clear error once it has waited the budget's patience, rather than wait for the window's
// sweep of forsaken answers; a read after the answer is gone goes through.
TEST(FileReads, AReadBehindAnAnswerNeverTakenFailsClearly) {
    const test::TempDir temp;
    const auto root = std::filesystem::canonical(temp.path());
    scope::FolderScope scope;
    ASSERT_TRUE(scope.add_pick(root, scope::PickKind::folder_recursive));
    test::write_file(root / "a", std::string(700, 'a'));
    test::write_file(root / "b", std::string(700, 'b'));
    MemoryBudget budget(1000, 1ms);
    system::JobPool pool(4);
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<IpcReply> replies;
    const auto read = [&](const char* name) {
        run_file_read(budget, pool,
                      {.command = "fs:read_file", .args = {{"path", (root / name).string()}}},
                      scope.folder_check(), [&](IpcReply reply) {
                          std::lock_guard lock(mutex);
                          replies.push_back(std::move(reply));
                          answered.notify_all();
                      });
    };
    std::unique_lock lock(mutex);
    const auto wait_for = [&](std::size_t count) {
        return answered.wait_for(lock, 30s, [&] { return replies.size() == count; });
    };
    lock.unlock();
    read("a");
    lock.lock();
    ASSERT_TRUE(wait_for(1));
    lock.unlock();
    read("b");  // the answer of "a" is never taken
    lock.lock();
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(replies[1].status, 400);
    EXPECT_EQ(replies[1].body, (root / "b").string() + ": " + read_memory_busy());
    EXPECT_EQ(budget.out(), 700u);
    replies[0] = {};  // its page took it at last
    EXPECT_EQ(budget.out(), 0u);
    lock.unlock();
    read("b");
    lock.lock();
    ASSERT_TRUE(wait_for(3));
    EXPECT_EQ(replies[2].body, std::string(700, 'b'));
}

}  // namespace
}  // namespace orvanel::shell
