// A meeting point for a fixed number of threads, on a mutex and a condition variable. The tests
// use it instead of std::latch because the Windows build's library (libstdc++ 12 without a futex)
// can miss a wake-up in std::latch and leave every waiter asleep.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvanel::test {

class Rendezvous {
  public:
    explicit Rendezvous(std::size_t count) : expected_(count) {}

    // Counts this thread in and waits until all have arrived, at most `limit`; false when the
    // limit passed first (then a caller's assertion says which thread never came).
    bool arrive_and_wait(std::chrono::milliseconds limit = std::chrono::minutes(1)) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        all_there_.notify_all();
        return all_there_.wait_for(lock, limit, [this] { return arrived_ >= expected_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable all_there_;
    std::size_t arrived_ = 0;
    const std::size_t expected_;
};

}  // namespace orvanel::test
