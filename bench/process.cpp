// Process runner overhead: run_program of a program that exits at once, against a bare
// posix_spawn + waitpid of the same program in the same run.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include "atelier/process.h"

extern char** environ;

namespace {

constexpr const char* kProgram = "/bin/true";

void BM_BarePosixSpawn(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid = 0;
        char* argv[] = {const_cast<char*>(kProgram), nullptr};
        if (posix_spawn(&pid, kProgram, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_BarePosixSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_RunProgram(benchmark::State& state) {
    for (auto _ : state) {
        auto output = orvanel::atelier::run_program(kProgram, {}, std::chrono::seconds(5));
        if (!output) {
            state.SkipWithError(output.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(output->exit_code);
    }
}
BENCHMARK(BM_RunProgram)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
