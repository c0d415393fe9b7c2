/*
 * Flushes stdout and stderr by hand before ending, since _Exit may drop buffered output; stop()
 * ends through the same path.
 */
#include "shell/startup/process_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvanel::shell {

void end_process(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void stop(std::string_view message) {
    std::string line(message);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    end_process(101);
}

}  // namespace orvanel::shell
