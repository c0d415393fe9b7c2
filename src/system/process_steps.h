// The steps a run (run_process, process.cpp) asks of each system (posix/process.cpp,
// windows/process.cpp): the run's order, its deadline and what becomes of a program that
// passes it are written once.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "system/process.h"

namespace orvanel::system::run_steps {

using Clock = std::chrono::steady_clock;

// A started program whose standard output and error are being collected, as one system holds
// it.
struct Child;
struct ChildEnd {
    void operator()(Child* child) const;  // closes what the system holds of it
};
using ChildHandle = std::unique_ptr<Child, ChildEnd>;

// What a run waits for.
enum class Awaited {
    program_end,  // the program itself has ended (its end is not collected yet)
    output_end,   // both its outputs are at their end (something it started may hold them)
};

// Starts `program` with `arguments` as `options` say, its output collected from now on; or the
// system's message for why it could not start.
std::expected<ChildHandle, std::string> start(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const RunOptions& options);

// Whether `what` has happened, without waiting.
bool happened(Child& child, Awaited what);

// Waits until `what` may have happened or `deadline` has come, collecting output meanwhile.
// Fails with the system's message when nothing more can be watched.
std::expected<void, std::string> wait_a_while(Child& child, Awaited what,
                                              Clock::time_point deadline);

// Kills the program itself: false when this process may not (it became another user's through
// pkexec, say).
bool kill_program(Child& child);

// Kills everything in the program's own group (POSIX) or job (Windows), what it left behind
// included.
void kill_group(Child& child);

// Collects the end of a program that could not be killed in the background, whenever it ends.
void collect_in_background(ChildHandle child);

// Waits for the program's end and collects it: its exit code (128 + the signal number for a
// program killed by a signal).
std::int32_t collect_end(Child& child);

// What was kept of standard output and standard error.
std::array<std::string, 2> take_output(Child& child);

}  // namespace orvanel::system::run_steps
