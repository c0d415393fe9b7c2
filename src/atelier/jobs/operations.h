// The operation behind each job kind. Each takes the job's request text and returns the answer
// text (a result or a failure object); none throws for bad input.
#pragma once

#include <string>
#include <string_view>

#include "atelier/atelier.h"

namespace orvanel::atelier {

// The failure object for the given error words.
std::string error_result(std::string_view words);

// The answer of a job that has nothing to report but success: {"ok":true}.
std::string ok_result();

// Runs one job of `kind` on the calling thread and returns its answer text. A followed kind
// tells `progress` (when set) as it goes. A relayed request runs only the kinds that may be
// relayed.
std::string run_job(std::string_view kind, std::string_view request, bool relayed,
                    const scope::FolderCheck& folder_allowed, const JobProgress& progress = {});

// The lane of a job of `kind`: the row's, and quick for every refusal (a relayed kind that may
// not be relayed, an unknown kind).
system::JobLane job_lane(std::string_view kind, bool relayed);

std::string detect_operation(std::string_view request);
std::string install_operation(std::string_view request);
// Opening answers as soon as the program started; a followed open (`progress` set) tells
// started at once and ended when the desktop's opener exits, ok when it exited with 0 (with a
// named tool: as soon as the tool started, which then runs on its own).
std::string open_operation(std::string_view request, const scope::FolderCheck& folder_allowed,
                           const JobProgress& progress = {});
std::string convert_operation(std::string_view request, const scope::FolderCheck& folder_allowed);
// Tells `progress` (when set) the bytes stored after each piece of the body.
std::string download_operation(std::string_view request, const scope::FolderCheck& folder_allowed,
                               const JobProgress& progress = {});

}  // namespace orvanel::atelier
