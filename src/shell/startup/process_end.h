// How the process ends: at once, after flushing, whatever other threads are doing.
#pragma once

#include <string_view>

namespace orvanel::shell {

// Ends the process with `status`. Detached threads (jobs, the update check) cannot keep it
// alive or crash static teardown, because no destructor runs.
[[noreturn]] void end_process(int status);

// A fatal start error: `message` as one line on the standard error stream, then status 101.
[[noreturn]] void stop(std::string_view message);

}  // namespace orvanel::shell
