// The pool of worker threads that runs atelier jobs: one worker per running job, grown on
// demand up to a cap, with work queued beyond it. Never runs work on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "atelier/atelier.h"

namespace orvanel::atelier {

class JobPool {
  public:
    explicit JobPool(std::size_t max_workers);
    JobPool(const JobPool&) = delete;
    JobPool& operator=(const JobPool&) = delete;
    // Waits for the running work and the workers to finish. The shared pool is never destroyed,
    // so the process may end while its jobs still run.
    ~JobPool();

    void submit(std::function<void()> work);

    // The pool behind spawn_job, created on first use and never destroyed.
    static JobPool& shared();

    std::size_t worker_count() const;

  private:
    void work_loop();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable all_gone_;
    bool stopping_ = false;
    std::deque<std::function<void()>> queue_;
    std::size_t max_workers_;
    std::size_t workers_ = 0;
    std::size_t idle_ = 0;
};

// Runs `work` on `pool` and hands its answer to `done`; whatever `work` throws becomes the
// failure object for "job failed", for this caller only.
void submit_job(JobPool& pool, std::function<std::string()> work, JobDone done);

}  // namespace orvanel::atelier
