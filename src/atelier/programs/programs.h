// The programs on this computer, as the jobs use them: the catalogue's candidates, finding a
// program and its version, running one to its end and starting one that lives on its own. The
// room's one public header; catalogue.h is its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "system/process.h"

namespace orvanel::atelier {

// ---- the catalogue (embedded; every call parses the document afresh)

// Every candidate of every role of every kit, in document order, whatever its JSON type.
std::vector<Json> catalogue_candidates();

// The first candidate whose `id` is a string equal to `id`, byte for byte.
std::optional<Json> find_candidate(std::string_view id);

// The operating system the program runs on, as the catalogue spells it: "windows", "macos" or
// "linux". Decided here and nowhere else; the readings below take another key so that tests can
// read another system's rows.
std::string_view system_key();

// The program name or path to look for on the system `key`.
std::optional<std::string> candidate_program(const Json& candidate,
                                             std::string_view key = system_key());

// The string elements of the `run` list of the system `key`; nothing when it holds no string.
std::optional<std::vector<std::string>> install_arguments(const Json& candidate,
                                                          std::string_view key = system_key());

// ---- finding programs

// The folders searched, in order: each PATH entry as written, then HOME/.local/bin and HOME/bin;
// in each, the program's file as the system names it (on Windows a name without an extension
// also with each of PATHEXT's). An absolute path is looked at as it is.
std::optional<std::filesystem::path> find_program(std::string_view name);

// The program of the catalogue candidate `id` on this computer.
std::optional<std::filesystem::path> find_tool_program(std::string_view id);

// The first non-blank line `program` prints for the candidate's version arguments (5 seconds
// at most), cut to 120 characters.
std::optional<std::string> probe_version(const std::filesystem::path& program,
                                         const Json& candidate);

// ---- running a program to its end: directly (never through a shell), with captured output
// decoded as UTF-8 and a time-out, through the system's program runner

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

// ---- starting a program that lives on its own: the caller does not wait for it

// Starts `program` (a path, or a bare name looked up on PATH by the system) with `arguments`
// and the null device as standard input, output and error, in a process group of its own, and
// returns once it runs. Its end is collected in the background, so no zombie stays behind, and
// its exit code told to `on_exit` when set. Fails with the system's message.
std::expected<void, std::string> launch_program(
    const std::string& program, const std::vector<std::string>& arguments,
    std::function<void(std::int32_t exit_code)> on_exit = {});

}  // namespace orvanel::atelier
