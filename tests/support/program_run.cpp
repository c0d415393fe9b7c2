/*
 * Splits one command line into the program and its arguments, and turns either the finished run or
 * the failure to start into the same plain result.
 */
#include "support/program_run.h"

#include "system/process.h"

namespace orvanel::test {

ProgramRun run(const std::vector<std::string>& argv) {
    // `argv` must name at least the program: both begin() + 1 and front() need a first element.
    const std::vector<std::string> arguments(argv.begin() + 1, argv.end());
    const auto ran = system::run_process(argv.front(), arguments, {.search_path = true});
    if (!ran)
        return {.exit_code = -1, .output = {}, .errors = ran.error()};
    return {
        .exit_code = ran->exit_code, .output = ran->standard_output, .errors = ran->standard_error};
}

#ifndef _WIN32
ProgramRun run_shell(const std::string& command) {
    return run({"/bin/sh", "-c", command});
}
#endif

}  // namespace orvanel::test
