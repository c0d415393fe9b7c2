// The pool of worker threads that runs the atelier's jobs and the shell's file commands: one worker
// per running piece of work, grown on demand up to a cap, with work queued beyond it. It has
// lanes with workers and caps of their own, so quick work (detection, opening, refusals, file
// commands) never waits for a worker held by a long job (download, conversion, installation)
// that may run for minutes, nor by work that waits on a page. Never runs work on the caller's
// thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <exception>
#include <memory>
#include <utility>

namespace orvanel::system {

enum class JobLane {
    quick,  // answers in seconds at most: detection, opening, refusals, file commands
    slow,   // may hold its worker for minutes: downloads, conversions, installations
    paced,  // waits on the page between its steps: writes that take their contents piece by
            // piece as the page sends them, as slowly as a busy page does
};

// The workers each lane of the shared pool may have. Jobs mostly wait on programs and the
// network; the cap only guards against runaway pages.
inline constexpr std::size_t kSharedLaneCap = 64;

class JobPool {
  public:
    // Starts a thread that runs `body` and hands it to the pool; throws (std::system_error, as
    // std::thread does) when no thread can be started, and then `body` never runs.
    using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

    // Each lane may grow to `max_workers_per_lane` workers. Without `start_thread`, workers are
    // plain std::threads.
    explicit JobPool(std::size_t max_workers_per_lane, ThreadStarter start_thread = {});
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;
    // Waits for the running work to finish and joins every worker, so no thread of the pool
    // outlives it. The shared pool is never destroyed, so the process may end while its jobs
    // still run.
    ~JobPool();

    // Runs `work` on a worker of the lane `which`: an idle one, a new one while the lane is below
    // its cap, else the first one to come free. Returns false when the worker it needed could not
    // be started: then `work` has been dropped without running, and the caller must answer for it.
    bool submit(std::function<void()> work, JobLane which = JobLane::quick);

    // The pool behind the atelier's jobs and the shell's file commands, created on first use and
    // never destroyed.
    static JobPool& shared();

    // The workers alive, of both lanes or of one.
    std::size_t worker_count() const;
    std::size_t worker_count(JobLane lane) const;

  private:
    struct Lane {
        std::condition_variable ready;
        std::deque<std::function<void()>> queue;
        std::size_t workers = 0;
        std::size_t idle = 0;
    };

    Lane& lane_of(JobLane lane) { return lanes_[static_cast<std::size_t>(lane)]; }
    const Lane& lane_of(JobLane lane) const { return lanes_[static_cast<std::size_t>(lane)]; }
    using Threads = std::list<std::thread>;
    void work_loop(Lane& lane, Threads::iterator self);
    Threads take_left();

    mutable std::mutex mutex_;
    std::condition_variable all_gone_;
    bool stopping_ = false;
    std::array<Lane, 3> lanes_;
    std::size_t max_workers_;
    ThreadStarter start_thread_;
    // Every worker's thread, and those of workers that have left their loop and only wait to be
    // joined (by the next submit, or the destructor).
    Threads threads_;
    std::vector<Threads::iterator> left_;
};

// Runs `work` on `lane` of `pool` and hands its answer to `answer`, exactly once: what `work`
// throws becomes `failure(&exception)` (null for what is no std::exception), and a worker that
// cannot be started becomes `failure(nullptr)`, handed over on the caller's thread before this
// returns. The one way a piece of work answers from the pool.
template <typename Answer>
void answer_on_pool(JobPool& pool, JobLane lane, std::function<Answer()> work,
                    std::function<void(Answer)> answer,
                    Answer (*failure)(const std::exception* thrown)) {
    // Kept here too: when no worker can be started, the work and its copy of `answer` are gone.
    auto answer_to = std::make_shared<std::function<void(Answer)>>(std::move(answer));
    auto run = [work = std::move(work), answer_to, failure] {
        std::optional<Answer> given;
        try {
            given = work();
        } catch (const std::exception& error) {
            given = failure(&error);
        } catch (...) {
            given = failure(nullptr);
        }
        (*answer_to)(std::move(*given));
    };
    if (!pool.submit(std::move(run), lane)) {
        (*answer_to)(failure(nullptr));
    }
}

}  // namespace orvanel::system
