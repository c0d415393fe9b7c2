// The atelier: the local powers the site reaches through the six atelier_* commands.
// This is what the window (and the terminal program) calls; the rooms below it (jobs/,
// programs/, web/) keep their own headers. The jobs check paths through the folder scope
// (scope/folder_scope.h), a module of its own that the shell uses too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "scope/folder_scope.h"
#include "system/job_pool.h"

namespace orvanel::atelier {

// Receives a job's answer text. Called on the worker thread that ran the job.
using JobDone = std::function<void(std::string)>;

// What a long job (install, convert, download) tells while it runs, for the page that follows
// it: started once when a worker takes it up, progress any number of times (downloads: after
// each piece stored), ended once with the answer ready.
struct JobEvent {
    enum class Phase { started, progress, ended };
    Phase phase = Phase::started;
    std::string_view kind;       // "install", "convert", "download"
    std::string_view subject;    // what the request names: the tool id, the output, the address
    std::uint64_t received = 0;  // progress: body bytes stored so far
    std::optional<std::uint64_t> total;  // progress: the length the server declared, if any
    bool ok = false;                     // ended: whether the answer is a success
};

// Receives a job's events on the worker that runs it; it must return quickly.
using JobProgress = std::function<void(const JobEvent&)>;

// One atelier command and its traits: the shell registers it, the page script and the events
// follow it, the relay admits it and the contract is checked against it, all from this row.
struct AtelierCommand {
    std::string_view name;  // what the page calls
    std::string_view kind;  // the job it runs, and what a relay request names
    system::JobLane lane;   // where its job waits for a worker
    bool relayable;         // may run for a relay request, which did not come from the user's hand
    bool followed;          // its job tells its events to the page that started it
    std::string_view subject;  // the request member naming what a followed job works on
    // Runs the job on the calling thread and returns its answer text; a followed one tells
    // `progress` (when set) as it goes. Null for the relay, which runs another row's operation.
    std::string (*operation)(std::string_view request, const scope::FolderCheck& folder_allowed,
                             const JobProgress& progress);
    // A followed operation that tells its started and ended itself, instead of around its run.
    bool tells_own_events = false;
};

extern const std::array<AtelierCommand, 6> kAtelierCommands;

// LibreOffice's profile for the conversions goes by this name, in a private place of the user's:
// the window and the terminal program share it, one office run at a time.
inline constexpr std::string_view kOfficeProfileName = "orvanel-atelier-office";

// Makes this process's conversions use the profile `name` instead: a program that keeps its
// data apart from the product's (the development copy) must not share the product's profile.
// Called at start, before any job runs.
void use_office_profile(std::string name);

// The row of the command `name`, or null.
const AtelierCommand* atelier_command(std::string_view name);

// Runs the atelier command `command` (one of the six names) with its request text on the
// shared job pool and hands its answer to `done`, exactly once (a job that throws, or finds no
// worker, answers "job failed"). Returns false, and runs nothing, for any other name.
bool run_command(std::string_view command, std::string request, scope::FolderCheck folder_allowed,
                 JobDone done, JobProgress progress = {});

}  // namespace orvanel::atelier
