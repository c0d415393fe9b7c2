/*
 * Runs the atelier commands as jobs and builds their JSON answers. run_command looks the name up
 * in kCommands and sends direct kinds through spawn_job, while a relay request is first read on a
 * worker by answer_relay. Both ways end in run_job, which refuses relayed kinds that may not run
 * and picks the operation. job_lane chooses the worker lane and must agree with run_job about
 * refusals. followed wraps the long kinds, so that the page hears of their start and end.
 */
#include <array>
#include <expected>
#include <string>
#include <utility>

#include "atelier/atelier.h"
#include "atelier/job_pool.h"
#include "atelier/operations.h"
#include "base/json.h"

namespace orvanel::atelier {
namespace {

struct CommandKind {
    std::string_view command;
    std::string_view kind;  // empty for the relay
};

constexpr std::array<CommandKind, 6> kCommands = {{
    {"atelier_detect", "detect"},
    {"atelier_install", "install"},
    {"atelier_open", "open"},
    {"atelier_convert", "convert"},
    {"atelier_download", "download"},
    {"atelier_relay", ""},
}};

// A relayed request did not come from the user's own hand: only harmless kinds may run.
bool may_be_relayed(std::string_view kind) {
    return kind == "detect" || kind == "convert" || kind == "download";
}

// The kind and request text a relay request carries.
struct Relayed {
    std::string kind;
    std::string request;
};

// A request without a string kind is a "bad request", while missing args are passed on as JSON
// null. The result holds its own copies, since parsed ends with this function.
std::expected<Relayed, std::string> read_relay(std::string_view request) {
    const Json parsed = parse_or_null(request);
    const std::string* kind = string_member(parsed, "kind");
    if (kind == nullptr)
        return std::unexpected("bad request");
    const auto args = parsed.find("args");
    return Relayed{*kind, to_json_text(args == parsed.end() ? Json(nullptr) : *args)};
}

// Reads a relay request and answers it here, or hands a relayed long job on to a slow worker.
void answer_relay(const std::string& request, const FolderCheck& folder_allowed,
                  const JobDone& done, const JobProgress& progress) {
    // Starts as a failure, so a throw from read_relay leaves "job failed" in place.
    std::expected<Relayed, std::string> relayed = std::unexpected("job failed");
    try {
        relayed = read_relay(request);
    } catch (...) {
    }
    if (!relayed) {
        done(error_result(relayed.error()));
        return;
    }
    // Must be read before relayed is moved into work below. The lambda owns copies of what it
    // needs, because a slow job may run after this function has returned.
    const JobLane lane = job_lane(relayed->kind, true);
    auto work = [relayed = std::move(*relayed), folder_allowed, progress] {
        return run_job(relayed.kind, relayed.request, true, folder_allowed, progress);
    };
    // A quick job runs right here, since this is already a quick worker.
    if (lane == JobLane::quick)
        answer_job(work, done);
    else
        submit_job(JobPool::shared(), std::move(work), done, lane);
}

// The relay reads its request on a quick worker, so neither a large request nor a long job
// holds the caller or the quick workers.
void run_relay(std::string request, FolderCheck folder_allowed, JobDone done,
               JobProgress progress) {
    // done is copied rather than moved, because the branch below still needs it when the pool
    // takes no work.
    const bool started = JobPool::shared().submit([request = std::move(request),
                                                   folder_allowed = std::move(folder_allowed), done,
                                                   progress = std::move(progress)] {
        answer_relay(request, folder_allowed, done, progress);
    });
    if (!started)
        done(error_result("job failed"));
}

// What a long job's request names, for the page to tell its jobs apart: the tool, the output,
// the address. Empty when the request does not name it as a string.
std::string subject_of(std::string_view kind, std::string_view request) {
    const char* key = kind == "install" ? "id" : kind == "convert" ? "output" : "url";
    const Json parsed = parse_or_null(request);
    const std::string* named = string_member(parsed, key);
    return named ? *named : std::string();
}

// Runs a long kind's operation between its started and ended events; a throw still ends it.
template <typename Operation>
std::string followed(std::string_view kind, std::string_view request, const JobProgress& progress,
                     Operation operation) {
    if (!progress)
        return operation(JobProgress());
    // Events carry only a view of this local string, so a receiver that keeps the subject beyond
    // its call must copy it.
    const std::string subject = subject_of(kind, request);
    JobEvent event{.phase = JobEvent::Phase::started,
                   .kind = kind,
                   .subject = subject,
                   .received = 0,
                   .total = std::nullopt,
                   .ok = false};
    progress(event);
    // Stamps kind and subject on each event the operation tells, whatever it set itself. It refers
    // to locals, so an operation must not keep it after returning.
    const JobProgress tagged = [&](const JobEvent& piece) {
        JobEvent told = piece;
        told.kind = kind;
        told.subject = subject;
        progress(told);
    };
    // Set before the run so that the catch below can tell the end as well, with ok still false.
    event.phase = JobEvent::Phase::ended;
    std::string answer;
    try {
        answer = operation(tagged);
    } catch (...) {
        progress(event);
        throw;
    }
    // Only an ok that is the JSON value true counts as success; a missing one or the string "true"
    // does not.
    const Json parsed = parse_or_null(answer);
    const auto ok = parsed.find("ok");
    event.ok = ok != parsed.end() && ok->is_boolean() && ok->get<bool>();
    progress(event);
    return answer;
}

}  // namespace

std::string error_result(std::string_view words) {
    Json failure = Json::object();
    failure["error"] = std::string(words);
    failure["ok"] = false;
    return to_json_text(failure);
}

std::string ok_result() {
    Json success = Json::object();
    success["ok"] = true;
    return to_json_text(success);
}

std::string run_job(std::string_view kind, std::string_view request, bool relayed,
                    const FolderCheck& folder_allowed, const JobProgress& progress) {
    // Comes first, so a relayed "install" or "open" never reaches its operation. A relayed kind
    // that does not exist also gets this answer, not "unknown job".
    if (relayed && !may_be_relayed(kind))
        return error_result("confirm on the computer");
    if (kind == "open")
        return open_operation(request, folder_allowed, progress);
    if (kind == "detect")
        return detect_operation(request);
    // Install and convert ignore the receiver that followed offers, so only their start and end
    // are told; download passes it on for its pieces.
    if (kind == "install")
        return followed(kind, request, progress,
                        [&](const JobProgress&) { return install_operation(request); });
    if (kind == "convert")
        return followed(kind, request, progress, [&](const JobProgress&) {
            return convert_operation(request, folder_allowed);
        });
    if (kind == "download")
        return followed(kind, request, progress, [&](const JobProgress& pieces) {
            return download_operation(request, folder_allowed, pieces);
        });
    return error_result("unknown job");
}

// Does the relay's work on the calling thread: nothing is queued here, no progress receiver is
// passed, and exceptions are not caught.
std::string relay_job(std::string_view request, const FolderCheck& folder_allowed) {
    const auto relayed = read_relay(request);
    if (!relayed)
        return error_result(relayed.error());
    return run_job(relayed->kind, relayed->request, true, folder_allowed);
}

// For example, "convert" is slow whether relayed or not, while "install" is slow when direct and
// quick when relayed. An unknown kind is quick, as it only gets an error.
JobLane job_lane(std::string_view kind, bool relayed) {
    if (relayed && !may_be_relayed(kind))
        return JobLane::quick;  // refused at once
    if (kind == "install" || kind == "convert" || kind == "download")
        return JobLane::slow;
    return JobLane::quick;
}

void spawn_job(std::string kind, std::string request, FolderCheck folder_allowed, JobDone done,
               JobProgress progress) {
    // Taken before kind is moved into the lambda, since the moved-from string could give the wrong
    // lane.
    const JobLane lane = job_lane(kind, false);
    submit_job(
        JobPool::shared(),
        [kind = std::move(kind), request = std::move(request),
         folder_allowed = std::move(folder_allowed), progress = std::move(progress)] {
            return run_job(kind, request, false, folder_allowed, progress);
        },
        std::move(done), lane);
}

bool is_atelier_command(std::string_view command) {
    for (const auto& entry : kCommands)
        if (entry.command == command)
            return true;
    return false;
}

// True means only that the name was known and the job handed over; its result or failure comes
// through done.
bool run_command(std::string_view command, std::string request, FolderCheck folder_allowed,
                 JobDone done, JobProgress progress) {
    for (const auto& entry : kCommands) {
        if (entry.command != command)
            continue;
        if (entry.kind.empty()) {
            run_relay(std::move(request), std::move(folder_allowed), std::move(done),
                      std::move(progress));
        } else {
            spawn_job(std::string(entry.kind), std::move(request), std::move(folder_allowed),
                      std::move(done), std::move(progress));
        }
        return true;
    }
    return false;
}

}  // namespace orvanel::atelier
