#include <array>
#include <expected>
#include <string>
#include <utility>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "system/job_pool.h"

namespace orvanel::atelier {

using system::JobLane;

const std::array<AtelierCommand, 6> kAtelierCommands = {{
    {"atelier_detect", "detect", JobLane::quick, true, false, "",
     [](std::string_view request, const scope::FolderCheck&, const JobProgress&) {
         return detect_operation(request);
     }},
    {"atelier_install", "install", JobLane::slow, false, true, "id",
     [](std::string_view request, const scope::FolderCheck&, const JobProgress&) {
         return install_operation(request);
     }},
    // Tells its own events: ended comes when the desktop's opener exits, after the answer.
    {"atelier_open", "open", JobLane::quick, false, true, "",
     [](std::string_view request, const scope::FolderCheck& folder_allowed,
        const JobProgress& progress) { return open_operation(request, folder_allowed, progress); },
     true},
    {"atelier_convert", "convert", JobLane::slow, true, true, "output",
     [](std::string_view request, const scope::FolderCheck& folder_allowed, const JobProgress&) {
         return convert_operation(request, folder_allowed);
     }},
    {"atelier_download", "download", JobLane::slow, true, true, "url", download_operation},
    // Reads its request on a quick worker, then runs the kind it names there or hands a long
    // one on to a slow worker.
    {"atelier_relay", "relay", JobLane::quick, false, true, "", nullptr},
}};

namespace {

const AtelierCommand* row_of_kind(std::string_view kind) {
    for (const AtelierCommand& row : kAtelierCommands)
        if (row.kind == kind)
            return &row;
    return nullptr;
}

// The kind and request text a relay request carries.
struct Relayed {
    std::string kind;
    std::string request;
};

std::expected<Relayed, std::string> read_relay(std::string_view request) {
    const Json parsed = parse_or_null(request);
    const std::string* kind = string_member(parsed, "kind");
    if (kind == nullptr)
        return std::unexpected("bad request");
    const auto args = parsed.find("args");
    return Relayed{*kind, to_json_text(args == parsed.end() ? Json(nullptr) : *args)};
}

std::string job_failed(const std::exception*) {
    return error_result("job failed");
}

// Runs `work` on `lane` of the shared pool; whatever goes wrong answers "job failed".
void answer_from_pool(JobLane lane, std::function<std::string()> work, JobDone done) {
    system::answer_on_pool<std::string>(system::JobPool::shared(), lane, std::move(work),
                                        std::move(done), job_failed);
}

// The relay reads its request on a quick worker, so neither a large request nor a long job
// holds the caller or the quick workers; a relayed long job goes on to a slow worker, which
// answers in its place.
void run_relay(std::string request, scope::FolderCheck folder_allowed, JobDone done,
               JobProgress progress) {
    auto read_then_run = [request = std::move(request), folder_allowed = std::move(folder_allowed),
                          done, progress = std::move(progress)]() -> std::optional<std::string> {
        const auto relayed = read_relay(request);
        if (!relayed)
            return error_result(relayed.error());
        const JobLane lane = job_lane(relayed->kind, true);
        if (lane == JobLane::quick)
            return run_job(relayed->kind, relayed->request, true, folder_allowed, progress);
        answer_from_pool(
            lane,
            [relayed = *relayed, folder_allowed, progress] {
                return run_job(relayed.kind, relayed.request, true, folder_allowed, progress);
            },
            done);
        return std::nullopt;
    };
    system::answer_on_pool<std::optional<std::string>>(
        system::JobPool::shared(), JobLane::quick, std::move(read_then_run),
        [done = std::move(done)](std::optional<std::string> answer) {
            if (answer)
                done(std::move(*answer));
        },
        [](const std::exception*) -> std::optional<std::string> { return job_failed(nullptr); });
}

// What a long job's request names, for the page to tell its jobs apart: the tool, the output,
// the address. Empty when the request does not name it as a string.
std::string subject_of(const AtelierCommand& row, std::string_view request) {
    const Json parsed = parse_or_null(request);
    const std::string* named = string_member(parsed, row.subject);
    return named ? *named : std::string();
}

// Runs a long kind's operation between its started and ended events; a throw still ends it.
std::string followed(const AtelierCommand& row, std::string_view request,
                     const scope::FolderCheck& folder_allowed, const JobProgress& progress) {
    if (!progress)
        return row.operation(request, folder_allowed, JobProgress());
    const std::string_view kind = row.kind;
    const std::string subject = subject_of(row, request);
    JobEvent event{.phase = JobEvent::Phase::started,
                   .kind = kind,
                   .subject = subject,
                   .received = 0,
                   .total = std::nullopt,
                   .ok = false};
    progress(event);
    const JobProgress tagged = [&](const JobEvent& piece) {
        JobEvent told = piece;
        told.kind = kind;
        told.subject = subject;
        progress(told);
    };
    event.phase = JobEvent::Phase::ended;
    std::string answer;
    try {
        answer = row.operation(request, folder_allowed, tagged);
    } catch (...) {
        progress(event);
        throw;
    }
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
                    const scope::FolderCheck& folder_allowed, const JobProgress& progress) {
    const AtelierCommand* row = row_of_kind(kind);
    if (relayed && !(row && row->relayable))
        return error_result("confirm on the computer");
    if (!row || !row->operation)
        return error_result("unknown job");
    if (!row->followed)
        return row->operation(request, folder_allowed, JobProgress());
    if (row->tells_own_events)
        return row->operation(request, folder_allowed, progress);
    return followed(*row, request, folder_allowed, progress);
}

JobLane job_lane(std::string_view kind, bool relayed) {
    const AtelierCommand* row = row_of_kind(kind);
    if (!row || (relayed && !row->relayable))
        return JobLane::quick;  // refused at once
    return row->lane;
}

const AtelierCommand* atelier_command(std::string_view name) {
    for (const AtelierCommand& row : kAtelierCommands)
        if (row.name == name)
            return &row;
    return nullptr;
}

bool run_command(std::string_view command, std::string request, scope::FolderCheck folder_allowed,
                 JobDone done, JobProgress progress) {
    const AtelierCommand* row = atelier_command(command);
    if (!row)
        return false;
    if (!row->operation) {
        run_relay(std::move(request), std::move(folder_allowed), std::move(done),
                  std::move(progress));
        return true;
    }
    answer_from_pool(
        row->lane,
        [kind = row->kind, request = std::move(request), folder_allowed = std::move(folder_allowed),
         progress = std::move(progress)] {
            return run_job(kind, request, false, folder_allowed, progress);
        },
        std::move(done));
    return true;
}

}  // namespace orvanel::atelier
