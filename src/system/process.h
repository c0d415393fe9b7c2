// Starting programs: the one way every module runs a program to its end with its output
// captured, or starts one that lives on its own. Programs start directly (never through a shell)
// with standard input on the null device.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/kept_output.h"

namespace orvanel::system {

// Each stream holds the bytes as the program wrote them, up to what its callers read: a longer
// stream keeps its first kKeptHead and its last kKeptTail bytes, and a run of more than
// kKeptBlankRun bytes of ASCII white space keeps only that many (kept_output.h).
struct ProcessOutput {
    std::string standard_output;
    std::string standard_error;
    std::int32_t exit_code = 0;  // 128 + the signal number for a program killed by a signal
};

// A run that may take as long as the program does (one that waits for a person, say).
inline constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

// The failure of a run that passed its time-out.
inline constexpr std::string_view kTimeoutText = "timeout";

// The process group a program starts in. `own` is the rule: a time-out can then end everything
// the program started, and a program that lives on its own is not ended with this one's
// terminal job. `shared` (this process's group) is for a program that may ask a person on this
// process's terminal (pkexec's text agent when no desktop agent runs, which only the terminal's
// foreground group may use), and for one that carries this one on (the restart after an update).
enum class ProcessGroup { own, shared };

struct RunOptions {
    std::chrono::milliseconds timeout = kNoTimeout;
    bool search_path = false;  // a bare program name is looked up on PATH
    ProcessGroup group = ProcessGroup::own;
};

// Runs `program` with `arguments` and waits for its end and for the end of its output. Once
// strictly more than the time-out has passed, the program is killed, with its whole group when
// it has its own (what it left behind included): if the program itself was still running the
// run fails with "timeout"; if it had ended and only something it left behind still held its
// output, the run counts with the output read so far. Any other failure is the system's message
// for why the program could not start.
std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      const RunOptions& options = {});

struct StartOptions {
    bool search_path = false;
    ProcessGroup group = ProcessGroup::own;
    // Standard output and error go to the null device, or stay this process's.
    bool inherit_output = false;
    // Told the program's exit code (128 + the signal for one killed by a signal) when it ends,
    // on the thread that collected its end. It must return quickly.
    std::function<void(std::int32_t exit_code)> on_exit{};
};

// Starts `program` with `arguments` and returns once it runs. Its end is collected in the
// background, so no zombie stays behind, and told to `on_exit` when set. Fails with the
// system's message; `on_exit` is then never called.
std::expected<void, std::string> start_process(const std::string& program,
                                               const std::vector<std::string>& arguments,
                                               const StartOptions& options = {});

}  // namespace orvanel::system
