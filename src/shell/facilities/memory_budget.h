// The memory one kind of work may hold at once, handed out in shares, first come first served:
// work whose share does not fit waits until the shares before it are given back. No GUI header.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvanel::shell {

class MemoryBudget {
  public:
    // Held while the work's bytes are; given back when its last copy goes, on that thread.
    using Share = std::shared_ptr<const void>;

    explicit MemoryBudget(std::size_t bytes) : capacity_(bytes) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Calls `start` with a share of `bytes`: at once, on this thread, when it fits and no one
    // waits before it; otherwise on the thread that gives back the share that makes room. A
    // share larger than the whole budget is given when no other is out. Every share must be
    // given back before the budget goes.
    void admit(std::size_t bytes, std::function<void(Share)> start);

    // The bytes of the shares out now.
    std::size_t out() const;

  private:
    struct Waiting {
        std::size_t bytes;
        std::function<void(Share)> start;
    };

    bool fits(std::size_t bytes) const {
        return out_ == 0 || (out_ <= capacity_ && bytes <= capacity_ - out_);
    }
    Share share_of(std::size_t bytes);
    void give_back(std::size_t bytes);

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::size_t out_ = 0;
    std::deque<Waiting> waiting_;
};

}  // namespace orvanel::shell
