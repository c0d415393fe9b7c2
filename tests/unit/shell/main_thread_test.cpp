// The way back to the main thread: posted work runs there, on the loop, in order; and the
// main-thread check knows the thread the program started on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "main_loop.h"
#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

TEST(MainThread, TheTestsThreadIsTheMainThreadAndAWorkerIsNot) {
    EXPECT_TRUE(on_main_thread());
    bool worker_on_main = true;
    std::thread([&] { worker_on_main = on_main_thread(); }).join();
    EXPECT_FALSE(worker_on_main);
}

// Posted work waits for the loop even on the main thread, runs there in the order it was posted,
// from every thread, and an exception of one piece stops none of the others.
TEST(MainThread, PostedWorkRunsOnTheMainLoopInOrder) {
    std::vector<int> ran;
    bool all_on_main = true;
    auto note = [&](int number) {
        return [&, number] {
            all_on_main = all_on_main && on_main_thread();
            ran.push_back(number);
        };
    };
    post_to_main(note(1));
    post_to_main([] { throw std::runtime_error("dropped"); });
    std::thread([&] { post_to_main(note(2)); }).join();
    post_to_main(note(3));
    EXPECT_TRUE(ran.empty());
    run_posted();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(all_on_main);
}

// Work that posts more work hands it to a later turn, never runs it inline.
TEST(MainThread, WorkPostedByPostedWorkWaitsForALaterTurn) {
    std::vector<std::string> ran;
    post_to_main([&] {
        ran.push_back("first");
        post_to_main([&] { ran.push_back("second"); });
        ran.push_back("first done");
    });
    run_posted();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first done", "second"}));
}

// Many posts from many workers all arrive, each once.
TEST(MainThread, ABurstOfPostsFromWorkersAllArrive) {
    constexpr int kWorkers = 4;
    constexpr int kPostsEach = 5000;
    int arrived = 0;
    std::vector<std::thread> workers;
    for (int worker = 0; worker < kWorkers; ++worker) {
        workers.emplace_back([&] {
            for (int post = 0; post < kPostsEach; ++post) {
                post_to_main([&] { ++arrived; });
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    run_posted();
    EXPECT_EQ(arrived, kWorkers * kPostsEach);
}

}  // namespace
}  // namespace orvanel::shell
