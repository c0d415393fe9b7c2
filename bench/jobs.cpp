// Job round trip through the pool: atelier_relay with a request that is not JSON, from the
// caller handing it over to the answer arriving back. Reports the median.
#include <benchmark/benchmark.h>

#include <future>

#include "atelier/atelier.h"

namespace {

void BM_RelayRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        std::promise<std::string> answer;
        auto future = answer.get_future();
        orvanel::atelier::run_command(
            "atelier_relay", "not json", nullptr,
            [&answer](std::string text) { answer.set_value(std::move(text)); });
        benchmark::DoNotOptimize(future.get());
    }
}
BENCHMARK(BM_RelayRoundTrip)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", [](const std::vector<double>& v) {
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    });

}  // namespace

BENCHMARK_MAIN();
