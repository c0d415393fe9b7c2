#include "system/job_pool.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace orvanel::system {
namespace {
// An idle worker leaves after this long, so a burst of jobs does not keep threads forever.
constexpr auto kIdleLifetime = std::chrono::seconds(10);

std::thread start_plain(std::function<void()> body) {
    return std::thread(std::move(body));
}

void join_all(std::list<std::thread>& threads) {
    for (auto& thread : threads)
        if (thread.joinable())
            thread.join();
}
}  // namespace

JobPool::JobPool(std::size_t max_workers_per_lane, ThreadStarter start_thread)
    : max_workers_(max_workers_per_lane == 0 ? 1 : max_workers_per_lane),
      start_thread_(start_thread ? std::move(start_thread) : ThreadStarter(start_plain)) {}

JobPool::~JobPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    for (Lane& lane : lanes_)
        lane.ready.notify_all();
    all_gone_.wait(lock, [this] {
        return std::ranges::all_of(lanes_, [](const Lane& lane) { return lane.workers == 0; });
    });
    Threads threads = std::move(threads_);
    lock.unlock();
    // Every worker has left its loop; joining waits only for their threads' last steps, which
    // must not run after the pool (or, for a pool of main's, the process's libraries) is gone.
    join_all(threads);
}

JobPool& JobPool::shared() {
    // Leaked on purpose: detached workers may still use it while the process exits.
    static auto* pool = new JobPool(kSharedLaneCap);
    return *pool;
}

std::size_t JobPool::worker_count() const {
    std::lock_guard lock(mutex_);
    std::size_t workers = 0;
    for (const Lane& lane : lanes_)
        workers += lane.workers;
    return workers;
}

std::size_t JobPool::worker_count(JobLane lane) const {
    std::lock_guard lock(mutex_);
    return lane_of(lane).workers;
}

bool JobPool::submit(std::function<void()> work, JobLane which) {
    Lane& lane = lane_of(which);
    Threads left;
    bool started = true;
    {
        std::lock_guard lock(mutex_);
        left = take_left();
        if (lane.idle > lane.queue.size() || lane.workers >= max_workers_) {
            lane.queue.push_back(std::move(work));
            lane.ready.notify_one();
        } else {
            // The new worker starts with this work in hand, so when it cannot be started the work
            // is known not to have run and no other worker can have taken it. Its thread is
            // stored under the lock, before the worker can ask to be joined.
            auto self = threads_.emplace(threads_.end());
            try {
                *self = start_thread_([this, &lane, self, first = std::move(work)]() mutable {
                    first();
                    first = nullptr;
                    work_loop(lane, self);
                });
                ++lane.workers;
            } catch (...) {
                threads_.erase(self);
                started = false;
            }
        }
    }
    join_all(left);
    return started;
}

JobPool::Threads JobPool::take_left() {
    Threads left;
    for (auto thread : left_)
        left.splice(left.end(), threads_, thread);
    left_.clear();
    return left;
}

void JobPool::work_loop(Lane& lane, Threads::iterator self) {
    std::unique_lock lock(mutex_);
    while (true) {
        ++lane.idle;
        lane.ready.wait_for(lock, kIdleLifetime,
                            [this, &lane] { return !lane.queue.empty() || stopping_; });
        --lane.idle;
        if (lane.queue.empty()) {
            --lane.workers;
            left_.push_back(self);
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
