// The runner's test child on both systems, for the run's own rules (time-out, what is left
// behind):
//   --say OUT ERR CODE   writes OUT to standard output and ERR to standard error, ends with CODE;
//   --forever            waits for ever, writing nothing;
//   --leave-behind SELF  writes "tool 1.0", starts SELF --forever in its own group with its
//                        output, and ends: what it started holds the output open.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "system/process.h"

namespace {

// No line breaks: Windows' C runtime would write them as two bytes.
void say(std::FILE* stream, const char* text) {
    std::fputs(text, stream);
    std::fflush(stream);
}

[[noreturn]] void wait_for_ever() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--say" && argc == 5) {
        say(stdout, argv[2]);
        say(stderr, argv[3]);
        return std::atoi(argv[4]);
    }
    if (mode == "--forever")
        wait_for_ever();
    if (mode == "--leave-behind" && argc == 3) {
        say(stdout, "tool 1.0");
        const auto started = orvanel::system::start_process(
            argv[2], {"--forever"},
            {.group = orvanel::system::ProcessGroup::shared, .inherit_output = true});
        return started ? 0 : 3;
    }
    return 2;
}
