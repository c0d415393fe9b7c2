#include "system/process.h"

#include <optional>

#include "system/process_steps.h"

namespace orvanel::system {
namespace {

using run_steps::Awaited;
using run_steps::Clock;

Clock::time_point deadline_after(std::chrono::milliseconds timeout, Clock::time_point now) {
    const auto room =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    return timeout >= room ? Clock::time_point::max() : now + timeout;
}

// Waits for `what` until strictly more than the time-out has passed: true when it happened.
// When nothing more can be watched, `blind` gets the system's message and the run ends as if
// its time were up.
bool waited_for(run_steps::Child& child, Awaited what, Clock::time_point deadline,
                std::optional<std::string>& blind) {
    for (;;) {
        if (run_steps::happened(child, what))
            return true;
        if (Clock::now() > deadline)
            return false;
        if (auto waited = run_steps::wait_a_while(child, what, deadline); !waited) {
            blind = std::move(waited.error());
            return false;
        }
    }
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const std::string& program,
                                                      const std::vector<std::string>& arguments,
                                                      const RunOptions& options) {
    auto child = run_steps::start(program, arguments, options);
    if (!child)
        return std::unexpected(std::move(child.error()));
    const Clock::time_point deadline = deadline_after(options.timeout, Clock::now());
    std::optional<std::string> blind;
    // The program's end, then its output's: something it started may hold that open longer.
    const bool ended = waited_for(**child, Awaited::program_end, deadline, blind);
    const bool output_ended = ended && waited_for(**child, Awaited::output_end, deadline, blind);
    if (!output_ended) {
        // Over time. The program is killed, then its own group with what it left behind: until
        // its end is collected the program's own number names that group, so the kill reaches
        // only what it started. A program that cannot be killed is left to end by itself.
        const bool program_gone = ended || run_steps::kill_program(**child);
        if (options.group == ProcessGroup::own)
            run_steps::kill_group(**child);
        if (!program_gone) {
            run_steps::collect_in_background(std::move(*child));
            return std::unexpected(std::string(kTimeoutText));
        }
    }
    const std::int32_t exit_code = run_steps::collect_end(**child);
    if (blind)
        return std::unexpected(std::move(*blind));
    // A program that had ended, and only left something behind that held its output, counts
    // with the output read so far.
    if (!ended)
        return std::unexpected(std::string(kTimeoutText));
    auto [output, errors] = run_steps::take_output(**child);
    return ProcessOutput{.standard_output = std::move(output),
                         .standard_error = std::move(errors),
                         .exit_code = exit_code};
}

}  // namespace orvanel::system
