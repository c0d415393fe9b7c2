// The operation behind each job kind. Each takes the job's request text and returns the answer
// text (a result or a failure object); none throws for bad input.
#pragma once

#include <string>
#include <string_view>

#include "atelier/atelier.h"

namespace orvanel::atelier {

// The answer of a job that has nothing to report but success: {"ok":true}.
std::string ok_result();

std::string detect_operation(std::string_view request);
std::string install_operation(std::string_view request);
// Opening answers as soon as the program started; a followed open (`progress` set) tells
// started at once and ended when the desktop's opener exits, ok when it exited with 0 (with a
// named tool: as soon as the tool started, which then runs on its own).
std::string open_operation(std::string_view request, const FolderCheck& folder_allowed,
                           const JobProgress& progress = {});
std::string convert_operation(std::string_view request, const FolderCheck& folder_allowed);
// Tells `progress` (when set) the bytes stored after each piece of the body.
std::string download_operation(std::string_view request, const FolderCheck& folder_allowed,
                               const JobProgress& progress = {});

}  // namespace orvanel::atelier
