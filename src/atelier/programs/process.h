// The atelier's runs of external programs: directly (never through a shell), with captured
// output decoded as UTF-8 and a time-out, through the system's program runner.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "system/process.h"

namespace orvanel::atelier {

struct ProgramOutput {
    std::string standard_output;  // decoded as UTF-8, invalid bytes as U+FFFD
    std::int32_t exit_code = 0;   // 128 + the signal number for a program killed by a signal
    std::string standard_error;
};

// A run error is "timeout" or the operating system's message.
using RunResult = std::expected<ProgramOutput, std::string>;

// Starts `program` with `arguments`, standard input on the null device, and waits for its end
// (system::run_process): by default in a process group of its own, which is killed whole once
// strictly more than `timeout` has passed; a run never waits past its time-out for a child the
// program left holding its output.
// An installer, which may ask for the password on this process's terminal, runs with
// `system::ProcessGroup::shared` (see there).
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout,
                      system::ProcessGroup group = system::ProcessGroup::own);

// The time a converter may run.
inline constexpr std::chrono::milliseconds kToolTimeout = std::chrono::seconds(120);

// Runs a converter for at most `timeout`; a non-zero exit becomes the tail of its output.
std::expected<void, std::string> run_tool(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout = kToolTimeout);

// The last 2000 characters of `text` after trimming white space from both ends.
std::string output_tail(std::string_view text);

}  // namespace orvanel::atelier
