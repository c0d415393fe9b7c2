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
