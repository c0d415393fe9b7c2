#include "atelier/job_pool.h"

#include <chrono>
#include <thread>
#include <utility>

namespace orvanel::atelier {
namespace {
// An idle worker leaves after this long, so a burst of jobs does not keep threads forever.
constexpr auto kIdleLifetime = std::chrono::seconds(10);
// Jobs mostly wait on programs and the network; the cap only guards against runaway pages.
constexpr std::size_t kSharedPoolCap = 64;
}  // namespace

JobPool::JobPool(std::size_t max_workers) : max_workers_(max_workers == 0 ? 1 : max_workers) {}

JobPool::~JobPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    ready_.notify_all();
    all_gone_.wait(lock, [this] { return workers_ == 0; });
}

JobPool& JobPool::shared() {
    // Leaked on purpose: detached workers may still use it while the process exits.
    static auto* pool = new JobPool(kSharedPoolCap);
    return *pool;
}

std::size_t JobPool::worker_count() const {
    std::lock_guard lock(mutex_);
    return workers_;
}

void JobPool::submit(std::function<void()> work) {
    bool start_worker = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        if (idle_ < queue_.size() && workers_ < max_workers_) {
            ++workers_;
            start_worker = true;
        }
    }
    if (start_worker) {
        std::thread([this] { work_loop(); }).detach();
    } else {
        ready_.notify_one();
    }
}

void JobPool::work_loop() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        ready_.wait_for(lock, kIdleLifetime, [this] { return !queue_.empty() || stopping_; });
        --idle_;
        if (queue_.empty()) {
            --workers_;
            all_gone_.notify_all();
            return;
        }
        auto work = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        work();
        lock.lock();
    }
}

void submit_job(JobPool& pool, std::function<std::string()> work, JobDone done) {
    pool.submit([work = std::move(work), done = std::move(done)] {
        std::string answer;
        try {
            answer = work();
        } catch (...) {
            answer = error_result("job failed");
        }
        done(std::move(answer));
    });
}

}  // namespace orvanel::atelier
