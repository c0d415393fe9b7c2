#include "shell/facilities/memory_budget.h"

#include <algorithm>
#include <utility>

namespace orvanel::shell {

MemoryBudget::MemoryBudget(std::size_t bytes, std::optional<std::chrono::milliseconds> patience)
    : capacity_(bytes), patience_(patience) {
    if (patience_) {
        watcher_ = std::thread([this] { watch(); });
    }
}

MemoryBudget::~MemoryBudget() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    if (watcher_.joinable()) {
        watcher_.join();
    }
}

void MemoryBudget::admit(std::size_t bytes, std::function<void(Share)> start,
                         std::function<void()> give_up) {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() || !fits(bytes)) {
            waiting_.push_back({bytes, std::move(start), std::move(give_up), Clock::now()});
            queued_.notify_all();
            return;
        }
        out_ += bytes;
    }
    start(share_of(bytes));
}

std::size_t MemoryBudget::out() const {
    std::lock_guard lock(mutex_);
    return out_;
}

// The share is counted as out before it is made.
MemoryBudget::Share MemoryBudget::share_of(std::size_t bytes) {
    return {static_cast<const void*>(this), [this, bytes](const void*) { give_back(bytes); }};
}

void MemoryBudget::give_back(std::size_t bytes) {
    std::deque<Waiting> starting;
    {
        std::lock_guard lock(mutex_);
        out_ -= bytes;
        returned_ = Clock::now();
        starting = take_fitting();
    }
    start_all(starting);
}

// Under the lock: the waiting work at the front that fits now, counted as out.
std::deque<MemoryBudget::Waiting> MemoryBudget::take_fitting() {
    std::deque<Waiting> starting;
    while (!waiting_.empty() && fits(waiting_.front().bytes)) {
        out_ += waiting_.front().bytes;
        starting.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
    return starting;
}

void MemoryBudget::start_all(std::deque<Waiting>& starting) {
    for (Waiting& next : starting) {
        next.start(share_of(next.bytes));
    }
}

// Under the lock: when `waiting` gives up unless a share comes back first.
MemoryBudget::Clock::time_point MemoryBudget::deadline_of(const Waiting& waiting) const {
    return std::max(waiting.since, returned_) + *patience_;
}

// Work that waited past its deadline gives up; the work behind it may fit once it is gone.
void MemoryBudget::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (waiting_.empty()) {
            queued_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            continue;
        }
        // A copy: the front may go while the lock is let go.
        const Clock::time_point deadline = deadline_of(waiting_.front());
        if (Clock::now() < deadline) {
            queued_.wait_until(lock, deadline);
            continue;
        }
        std::deque<Waiting> expired;
        while (!waiting_.empty() && deadline_of(waiting_.front()) <= Clock::now()) {
            expired.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
        std::deque<Waiting> starting = take_fitting();
        lock.unlock();
        for (Waiting& late : expired) {
            if (late.give_up) {
                late.give_up();
            }
        }
        start_all(starting);
        expired.clear();
        starting.clear();
        lock.lock();
    }
}

}  // namespace orvanel::shell
