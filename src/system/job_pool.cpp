#include "system/job_pool.h"

#include <chrono>
#include <thread>
#include <utility>

namespace orvanel::system {
namespace {
// An idle worker leaves after this long, so a burst of jobs does not keep threads forever.
constexpr auto kIdleLifetime = std::chrono::seconds(10);

void start_detached(std::function<void()> body) {
    std::thread(std::move(body)).detach();
}
}  // namespace

JobPool::JobPool(std::size_t max_workers_per_lane, ThreadStarter start_thread)
    : max_workers_(max_workers_per_lane == 0 ? 1 : max_workers_per_lane),
      start_thread_(start_thread ? std::move(start_thread) : ThreadStarter(start_detached)) {}

JobPool::~JobPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    quick_.ready.notify_all();
    slow_.ready.notify_all();
    all_gone_.wait(lock, [this] { return quick_.workers == 0 && slow_.workers == 0; });
}

JobPool& JobPool::shared() {
    // Leaked on purpose: detached workers may still use it while the process exits.
    static auto* pool = new JobPool(kSharedLaneCap);
    return *pool;
}

std::size_t JobPool::worker_count() const {
    std::lock_guard lock(mutex_);
    return quick_.workers + slow_.workers;
}

std::size_t JobPool::worker_count(JobLane lane) const {
    std::lock_guard lock(mutex_);
    return lane_of(lane).workers;
}

bool JobPool::submit(std::function<void()> work, JobLane which) {
    Lane& lane = lane_of(which);
    {
        std::lock_guard lock(mutex_);
        if (lane.idle > lane.queue.size() || lane.workers >= max_workers_) {
            lane.queue.push_back(std::move(work));
            lane.ready.notify_one();
            return true;
        }
        ++lane.workers;
    }
    // The new worker starts with this work in hand, so when it cannot be started the work is
    // known not to have run and no other worker can have taken it.
    try {
        start_thread_([this, &lane, first = std::move(work)]() mutable {
            first();
            first = nullptr;
            work_loop(lane);
        });
        return true;
    } catch (...) {
        std::lock_guard lock(mutex_);
        --lane.workers;
        all_gone_.notify_all();
        return false;
    }
}

void JobPool::work_loop(Lane& lane) {
    std::unique_lock lock(mutex_);
    while (true) {
        ++lane.idle;
        lane.ready.wait_for(lock, kIdleLifetime,
                            [this, &lane] { return !lane.queue.empty() || stopping_; });
        --lane.idle;
        if (lane.queue.empty()) {
            --lane.workers;
            all_gone_.notify_all();
            return;
        }
        auto work = std::move(lane.queue.front());
        lane.queue.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // what the work holds goes before the worker waits again
        lock.lock();
    }
}

}  // namespace orvanel::system
