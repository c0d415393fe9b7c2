// The atelier: the local powers the site reaches through the six atelier_* commands.
// This is the module's public surface; everything else in this folder is internal.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvanel::atelier {

// The folder-scope check: canonical path -> allowed or not. Called from job workers.
using FolderCheck = std::function<bool(const std::filesystem::path&)>;

// Receives a job's answer text. Called on the worker thread that ran the job.
using JobDone = std::function<void(std::string)>;

// Runs one job of `kind` on the calling thread and returns its answer text.
std::string run_job(std::string_view kind, std::string_view request, bool relayed,
                    const FolderCheck& folder_allowed);

// The relay job: `request` names the kind and carries its request as `args`.
std::string relay_job(std::string_view request, const FolderCheck& folder_allowed);

// The failure object for the given error words.
std::string error_result(std::string_view words);

// Runs one job on the shared job pool and hands its answer to `done`. A job that throws
// answers "job failed".
void spawn_job(std::string kind, std::string request, FolderCheck folder_allowed, JobDone done);

// True when `command` is one of the six atelier command names.
bool is_atelier_command(std::string_view command);

// Runs the atelier command `command` (one of the six names) with its request text on the
// job pool. Returns false, and runs nothing, for any other name.
bool run_command(std::string_view command, std::string request, FolderCheck folder_allowed,
                 JobDone done);

}  // namespace orvanel::atelier
