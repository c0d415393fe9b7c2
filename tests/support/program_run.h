// The tests' one way to run a program to its end and read what it wrote: the system layer's
// program runner, with the whole command line in one list. Each stream is kept as that runner
// keeps it (a long one by its head and tail, system/kept_output.h).
#pragma once

#include <string>
#include <vector>

namespace orvanel::test {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program could not start
    std::string output;  // standard output
    std::string errors;  // standard error, or why the program could not start
};

// Runs `argv` (the program, found on PATH, then its arguments) and waits for its end.
ProgramRun run(const std::vector<std::string>& argv);

#ifndef _WIN32
// Runs `command` through /bin/sh, for tests that need its pipes, quoting or redirections.
ProgramRun run_shell(const std::string& command);
#endif

}  // namespace orvanel::test
