// The memory one kind of work may hold at once, handed out in shares, first come first served:
// work whose share does not fit waits until the shares before it are given back, or, with a
// budget that has a patience, gives up once it has waited that long with no share given back
// meanwhile. No GUI header.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvanel::shell {

class MemoryBudget {
  public:
    // Held while the work's bytes are; given back when its last copy goes, on that thread.
    using Share = std::shared_ptr<const void>;
    using Clock = std::chrono::steady_clock;

    // Without `patience` work waits for its share as long as it takes. With it, work waits while
    // the shares before it keep coming back, and gives up once it has waited `patience` with
    // none given back: a share that never comes back (an answer its page never takes) holds the
    // work behind it no longer than that. A thread of the budget's own watches the waiting work.
    explicit MemoryBudget(std::size_t bytes,
                          std::optional<std::chrono::milliseconds> patience = std::nullopt);
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
    // Work still waiting is dropped without a call.
    ~MemoryBudget();

    // Calls `start` with a share of `bytes`: at once, on this thread, when it fits and no one
    // waits before it; otherwise on the thread that gives back the share that makes room. A
    // share larger than the whole budget is given when no other is out. When the share has not
    // come in time (see `patience`), `give_up` is called instead, on the budget's thread, and
    // `start` never is. Every share must be given back before the budget goes.
    void admit(std::size_t bytes, std::function<void(Share)> start,
               std::function<void()> give_up = {});

    // The bytes of the shares out now.
    std::size_t out() const;

  private:
    struct Waiting {
        std::size_t bytes;
        std::function<void(Share)> start;
        std::function<void()> give_up;
        Clock::time_point since;
    };

    bool fits(std::size_t bytes) const {
        return out_ == 0 || (out_ <= capacity_ && bytes <= capacity_ - out_);
    }
    Share share_of(std::size_t bytes);
    void give_back(std::size_t bytes);
    std::deque<Waiting> take_fitting();
    void start_all(std::deque<Waiting>& starting);
    Clock::time_point deadline_of(const Waiting& waiting) const;
    void watch();

    const std::size_t capacity_;
    const std::optional<std::chrono::milliseconds> patience_;
    mutable std::mutex mutex_;
    std::condition_variable queued_;
    bool stopping_ = false;
    std::size_t out_ = 0;
    std::deque<Waiting> waiting_;  // oldest first, so also the nearest deadline first
    Clock::time_point returned_;   // when a share was last given back
    std::thread watcher_;          // last: it starts once the rest is ready
};

}  // namespace orvanel::shell
