/*
 * Exercises the way from a command or relayed request to its JSON answer, and the worker pool that
 * runs the jobs. Tests of run_command wait on a promise, because the answer arrives on another
 * thread, while run_job and job_lane are called directly. The pool tests build small pools of
 * their own and hold jobs at a gate or a rendezvous, so that the worker counts they check do not
 * depend on lucky timing. Flags and counters shared with jobs are atomic.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/atelier_answer.h"
#include "support/rendezvous.h"
#include "support/temp_dir.h"
#include "system/job_pool.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
using system::JobLane;
using system::JobPool;

// The exception is ignored on purpose of the answer's form: the caller gets the fixed words, never
// the exception's own text.
std::string job_failed(const std::exception*) {
    return error_result("job failed");
}

// A job's answer from the pool, as the atelier's commands get it.
void submit_job(JobPool& pool, std::function<std::string()> work,
                std::function<void(std::string)> done, JobLane lane = JobLane::quick) {
    // The last argument supplies the answer when the work throws or no worker can be started for
    // it, so done is called in those cases too.
    system::answer_on_pool<std::string>(pool, lane, std::move(work), std::move(done), job_failed);
}

// Compared as text because the key order counts. Quotes are escaped, while the slash and the two
// UTF-8 bytes of the accented letter pass through unchanged.
TEST(ErrorResult, ExactlyErrorThenOk) {
    EXPECT_EQ(error_result("no such file"), R"({"error":"no such file","ok":false})");
    EXPECT_EQ(error_result("a/b \"c\" \xC3\xA9"),
              "{\"error\":\"a/b \\\"c\\\" \xC3\xA9\",\"ok\":false}");
}

// A relayed kind is checked against what may be relayed before it is looked up, so an unknown kind
// gets the confirm answer when relayed and "unknown job" otherwise. Kinds match exactly, with no
// change of case and no trimming. The local install row gets past both checks and fails on its
// empty request.
TEST(RunJob, DispatchAndRefusals) {
    struct Case {
        const char* kind;
        bool relayed;
        const char* answer;
    };
    const Case cases[] = {
        {"install", true, R"({"error":"confirm on the computer","ok":false})"},
        {"open", true, R"({"error":"confirm on the computer","ok":false})"},
        {"Detect", true, R"({"error":"confirm on the computer","ok":false})"},
        {"anything", true, R"({"error":"confirm on the computer","ok":false})"},
        {"anything", false, R"({"error":"unknown job","ok":false})"},
        {"Detect", false, R"({"error":"unknown job","ok":false})"},
        {"detect ", false, R"({"error":"unknown job","ok":false})"},
        {"install", false, R"({"error":"no program named","ok":false})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run_job(c.kind, "", c.relayed, nullptr), c.answer) << c.kind << c.relayed;
}

// The request must be a JSON object whose kind is a string; anything else is refused before a job
// is chosen.
TEST(RelayJob, BadRequests) {
    for (const char* request : {"", "not json", "[]", "\"detect\"", R"({"kind":7})",
                                R"({"args":{}})", R"({"kind":null})"})
        EXPECT_EQ(orvanel::test::atelier_answer("atelier_relay", request, nullptr),
                  R"({"error":"bad request","ok":false})")
            << request;
}

TEST(RelayJob, PassesArgsAsTheRequestText) {
    // The search list holds just this folder, in which nothing is written, and HOME is unset, so
    // git is not found even on a machine that has it.
    test::TempDir dir;
    test::ScopedEnv path("PATH", dir.path().string());
    test::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(orvanel::test::atelier_answer("atelier_relay",
                                            R"({"kind":"detect","args":{"ids":["git"]}})", nullptr),
              R"({"tools":[{"found":false,"id":"git"}]})");
    // Without args the request text is null, which reports every candidate.
    EXPECT_EQ(Json::parse(orvanel::test::atelier_answer("atelier_relay", R"({"kind":"detect"})",
                                                        nullptr))["tools"]
                  .size(),
              10U);
}

// Blocks until the command has answered, which keeps the promise captured by reference alive long
// enough. Use it only with known commands: for an unknown one the callback is not called and the
// wait would not end.
std::string wait_for(const std::string& command, const std::string& request) {
    std::promise<std::string> answer;
    auto future = answer.get_future();
    EXPECT_TRUE(run_command(command, request, nullptr,
                            [&answer](std::string text) { answer.set_value(std::move(text)); }));
    return future.get();
}

TEST(RunCommand, KnowsTheSixCommandsOnly) {
    EXPECT_EQ(wait_for("atelier_relay", "x"), R"({"error":"bad request","ok":false})");
    EXPECT_EQ(wait_for("atelier_install", ""), R"({"error":"no program named","ok":false})");
    EXPECT_EQ(wait_for("atelier_detect", R"({"ids":[]})"), R"({"tools":[]})");
    // An unknown command is refused through the return value alone; the callback fails the test if
    // it is called.
    EXPECT_FALSE(run_command("atelier_other", "", nullptr, [](std::string) { FAIL(); }));
    EXPECT_EQ(atelier_command("atelier_relay "), nullptr);
    EXPECT_EQ(atelier_command("atelier_download")->kind, "download");
}

// Only the long kinds are followed, relayed or not; a refused relay starts nothing to follow.
TEST(RunCommand, TheLongKindsTellTheirStartAndEnd) {
    struct Case {
        const char* command;
        const char* request;
        std::vector<std::string> told;  // "phase kind subject ok"
    };
    // The subject is the id for an install and the url for a download. An output that is no
    // string, such as 7, leaves the convert subject empty, hence the two spaces in "ended convert
    // false". A relayed download is told under its inner kind, not as a relay.
    const std::vector<Case> cases = {
        {"atelier_install",
         R"({"id":"nothing"})",
         {"started install nothing", "ended install nothing false"}},
        {"atelier_convert", R"({"output":7})", {"started convert ", "ended convert  false"}},
        {"atelier_relay",
         R"({"kind":"download","args":{"url":"x"}})",
         {"started download x", "ended download x false"}},
        {"atelier_relay", R"({"kind":"install","args":{"id":"git"}})", {}},
        {"atelier_detect", R"({"ids":[]})", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> told;
        std::promise<void> answered;
        // Writes one line for each event. Only an end carries a result, so ok is left out of a
        // start.
        const JobProgress progress = [&](const JobEvent& event) {
            const bool started = event.phase == JobEvent::Phase::started;
            told.push_back(std::string(started ? "started " : "ended ") + std::string(event.kind) +
                           " " + std::string(event.subject) +
                           (started    ? ""
                            : event.ok ? " true"
                                       : " false"));
        };
        // A refused command would never fulfil the promise, so the assertion ends the test before
        // the wait. The vector has no lock: reading it after the answer relies on the end being
        // told before the answer is given.
        ASSERT_TRUE(run_command(
            c.command, c.request, [](const std::filesystem::path&) { return false; },
            [&](std::string) { answered.set_value(); }, progress));
        answered.get_future().wait();
        EXPECT_EQ(told, c.told) << c.command << " " << c.request;
    }
}

TEST(RunCommand, JobsRunOffTheCallersThreadAndConcurrently) {
    std::promise<std::string> a;
    std::promise<std::string> b;
    auto fa = a.get_future();
    auto fb = b.get_future();
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> on_caller{false};
    auto done = [&](std::promise<std::string>& p) {
        // The flag is set before the promise, so once both futures have been read its value is
        // final.
        return [&p, &on_caller, caller](std::string text) {
            if (std::this_thread::get_id() == caller)
                on_caller = true;
            p.set_value(std::move(text));
        };
    };
    run_command("atelier_detect", R"({"ids":["git"]})", nullptr, done(a));
    run_command("atelier_detect", R"({"ids":["pandoc","git"]})", nullptr, done(b));
    // A requested tool is listed whether it is found or not, so the sizes 1 and 2 hold on any
    // machine and show that each caller got its own answer.
    EXPECT_EQ(Json::parse(fa.get())["tools"].size(), 1U);
    EXPECT_EQ(Json::parse(fb.get())["tools"].size(), 2U);
    EXPECT_FALSE(on_caller);
}

TEST(JobPool, ThrowingJobAnswersJobFailedToItsOwnCallerOnly) {
    JobPool pool(4);
    std::promise<std::string> failed;
    std::promise<std::string> fine;
    auto ff = failed.get_future();
    auto fo = fine.get_future();
    // Neither job goes on until both have started, so the exception is thrown while the other job
    // is truly running beside it.
    test::Rendezvous both_started(2);
    submit_job(
        pool,
        [&]() -> std::string {
            both_started.arrive_and_wait();
            throw std::runtime_error("boom");
        },
        [&](std::string t) { failed.set_value(std::move(t)); });
    submit_job(
        pool,
        [&] {
            both_started.arrive_and_wait();
            return std::string("done");
        },
        [&](std::string t) { fine.set_value(std::move(t)); });
    EXPECT_EQ(ff.get(), R"({"error":"job failed","ok":false})");
    EXPECT_EQ(fo.get(), "done");
}

TEST(JobPool, GrowsUpToItsCapAndQueuesBeyond) {
    JobPool pool(2);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> finished{0};
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    // Five jobs for two workers: two stop at the gate and three have to queue.
    for (int i = 0; i < 5; ++i) {
        // The gate is captured by value, giving each job its own shared_future, as waiting from
        // several threads requires.
        pool.submit([&, gate] {
            const int now = ++running;
            int seen = most.load();
            // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends
            // once this thread has stored its count or another has stored one at least as high.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            gate.wait();
            --running;
            ++finished;
        });
    }
    // Waiting for two running jobs first makes the worker count below exact, since neither can
    // finish while the gate is closed.
    while (most.load() < 2)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(pool.worker_count(), 2U);
    release.set_value();
    while (finished.load() < 5)
        std::this_thread::sleep_for(1ms);
    // Read after all five jobs are done, so it also covers the three that left the queue once the
    // gate opened.
    EXPECT_EQ(most.load(), 2);
}

TEST(JobPool, EachRunningJobHasItsOwnWorker) {
    // Four jobs that each wait to see all four running prove four workers at once.
    // The bound only ends a run whose workers are missing; the jobs wake on the fourth arrival.
    JobPool pool(8);
    test::Rendezvous all_there(4);
    std::atomic<int> saw_all{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 4; ++i)
        pool.submit([&] {
            // The result is true when all four arrived and false when the bound ran out, so
            // missing workers show up as a lower count and not as a hang.
            if (all_there.arrive_and_wait())
                ++saw_all;
            ++finished;
        });
    while (finished.load() < 4)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(saw_all.load(), 4);
}

// The lane follows the work that will really be done: install is slow locally but quick when
// relayed, because it is then only refused. Convert and download do run when relayed and stay
// slow, and an unknown kind such as "Convert" is quick.
TEST(JobLane, LongKindsAreSlowAndRefusalsQuick) {
    struct Case {
        const char* kind;
        bool relayed;
        JobLane lane;
    };
    const Case cases[] = {
        {"detect", false, JobLane::quick},  {"open", false, JobLane::quick},
        {"install", false, JobLane::slow},  {"convert", false, JobLane::slow},
        {"download", false, JobLane::slow}, {"anything", false, JobLane::quick},
        {"detect", true, JobLane::quick},   {"convert", true, JobLane::slow},
        {"download", true, JobLane::slow},  {"install", true, JobLane::quick},
        {"open", true, JobLane::quick},     {"Convert", true, JobLane::quick},
    };
    for (const auto& c : cases)
        EXPECT_EQ(job_lane(c.kind, c.relayed), c.lane) << c.kind << c.relayed;
}

TEST(JobPool, QuickWorkRunsWhileEverySlowWorkerIsHeld) {
    JobPool pool(2);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> slow_started{0};
    std::atomic<int> slow_finished{0};
    // One more slow job than the cap of two, so both slow workers are held and a third job is
    // waiting in the queue.
    for (int i = 0; i < 3; ++i)
        pool.submit(
            [&, gate] {
                ++slow_started;
                gate.wait();
                ++slow_finished;
            },
            JobLane::slow);
    while (slow_started.load() < 2)
        std::this_thread::sleep_for(1ms);
    std::promise<void> quick_ran;
    auto quick = quick_ran.get_future();
    pool.submit([&] { quick_ran.set_value(); });
    // Generous: the slow work is held until the quick work has run, so a quick job queued
    // behind it would never run at all.
    EXPECT_EQ(quick.wait_for(30s), std::future_status::ready);
    // No slow job has finished yet, so the quick one ran beside two held workers in a pool of two:
    // the cap counts for each lane separately.
    EXPECT_EQ(slow_finished.load(), 0);
    EXPECT_EQ(pool.worker_count(JobLane::slow), 2U);
    release.set_value();
    while (slow_finished.load() < 3)
        std::this_thread::sleep_for(1ms);
}

TEST(JobPool, AWorkerThatCannotStartAnswersJobFailedAndLeavesTheCountTrue) {
    std::atomic<bool> refuse{true};
    // The second argument starts the threads. While refuse is set, it throws the exception type
    // that std::thread throws when the system has no thread to give.
    JobPool pool(2, [&refuse](std::function<void()> body) {
        if (refuse)
            throw std::system_error(EAGAIN, std::generic_category(), "no thread for you");
        return std::thread(std::move(body));
    });
    std::atomic<bool> ran{false};
    // A plain vector is enough, because the failure is answered on this thread before submit_job
    // returns; the check below reads it at once.
    std::vector<std::string> answers;
    EXPECT_NO_THROW(submit_job(
        pool,
        [&] {
            ran = true;
            return std::string("ran");
        },
        [&](std::string text) { answers.push_back(std::move(text)); }, JobLane::slow));
    EXPECT_EQ(answers, std::vector<std::string>{R"({"error":"job failed","ok":false})"});
    EXPECT_FALSE(ran);
    // A worker that failed to start must not be counted, or the pool would take it for a running
    // one and stop growing too early.
    EXPECT_EQ(pool.worker_count(), 0U);
    // Plain submit has no answer to give, so it reports the failed start by returning false.
    EXPECT_FALSE(pool.submit([] {}));

    // Once threads can be started again, the pool grows as before.
    refuse = false;
    std::promise<std::string> later;
    auto answer = later.get_future();
    // Each job waits for the other, so the answer can only come once the pool has grown to two
    // slow workers.
    test::Rendezvous both_running(2);
    for (int i = 0; i < 2; ++i)
        submit_job(
            pool,
            [&] {
                both_running.arrive_and_wait();
                return std::string("ran");
            },
            [&, i](std::string text) {
                // Only the first job reports, since a promise can be set just once.
                if (i == 0)
                    later.set_value(std::move(text));
            },
            JobLane::slow);
    EXPECT_EQ(answer.get(), "ran");
    EXPECT_EQ(pool.worker_count(JobLane::slow), 2U);
}

}  // namespace
}  // namespace orvanel::atelier
