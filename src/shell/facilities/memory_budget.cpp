#include "shell/facilities/memory_budget.h"

#include <utility>
#include <vector>

namespace orvanel::shell {

void MemoryBudget::admit(std::size_t bytes, std::function<void(Share)> start) {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() || !fits(bytes)) {
            waiting_.push_back({bytes, std::move(start)});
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
    std::vector<Waiting> starting;
    {
        std::lock_guard lock(mutex_);
        out_ -= bytes;
        while (!waiting_.empty() && fits(waiting_.front().bytes)) {
            out_ += waiting_.front().bytes;
            starting.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        }
    }
    for (Waiting& next : starting) {
        next.start(share_of(next.bytes));
    }
}

}  // namespace orvanel::shell
