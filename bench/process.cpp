// Process runner overhead: run_program of a program that exits at once, against a bare
// posix_spawn + waitpid of the same program. The two alternate in one loop so that the load of
// the machine weighs on both alike; the figure is the ratio of the medians.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "atelier/programs/programs.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kProgram = "/bin/true";
constexpr int kRounds = 600;

double bare_spawn_us() {
    const auto start = Clock::now();
    pid_t pid = 0;
    char* argv[] = {const_cast<char*>(kProgram), nullptr};
    if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double run_program_us() {
    const auto start = Clock::now();
    const auto output = orvanel::atelier::run_program(kProgram, {}, std::chrono::seconds(5));
    if (!output)
        return -1;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::vector<double> bare;
    std::vector<double> runner;
    for (int i = 0; i < kRounds; ++i) {
        bare.push_back(bare_spawn_us());
        runner.push_back(run_program_us());
    }
    if (std::ranges::any_of(bare, [](double v) { return v < 0; }) ||
        std::ranges::any_of(runner, [](double v) { return v < 0; })) {
        std::fprintf(stderr, "a run of %s failed\n", kProgram);
        return 1;
    }
    const double bare_median = median(bare);
    const double runner_median = median(runner);
    std::printf("bare posix_spawn+waitpid  median %8.1f us\n", bare_median);
    std::printf("run_program               median %8.1f us\n", runner_median);
    std::printf("ratio                            %8.2fx (target <= 1.20x)\n",
                runner_median / bare_median);
    return 0;
}
