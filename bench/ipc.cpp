// The IPC round trip as a page sees it, in the same page run, in interleaved blocks:
//   - atelier_relay with a request that is not JSON: the whole way of a command (the page's
//     __ovIpc, the window event to the bridge in the program's own script world, the message
//     handler, the caller check, the permission decision, the job pool, the hand-back to the main
//     thread and the reply back the same way);
//   - a refused call (a command no permission grants): the same way to the program and back,
//     refused at the permission decision. It is the floor every call pays for the channel, so
//     relay/refused is what a command costs beyond it.
//
// The page's clock (performance.now) counts whole milliseconds here, so single calls cannot be
// timed: each block of calls is timed as a whole and its mean taken as one sample.
//
// Runs the test copy of the program in a real window: tests/e2e/isolate build/bench/bench_ipc
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"

namespace {

using namespace orvanel;
using namespace orvanel::e2e;

constexpr int kBlocks = 100;
constexpr int kCallsPerBlock = 20;

constexpr const char* kPage = R"js(
const ipc = window.__ovIpc;
const relay = () => ipc.invoke("atelier_relay", {request: "not json"});
const refused = () => ipc.invoke("bench").then(String, (error) => error.message);
async function block(call) {
  const start = performance.now();
  for (let i = 0; i < @CALLS@; i++) await call();
  return (performance.now() - start) / @CALLS@;
}
(async () => {
  for (let i = 0; i < 200; i++) { await relay(); await refused(); }
  const result = {relay: [], refused: [], relay_answer: await relay(), refused_answer: await refused()};
  for (let b = 0; b < @BLOCKS@; b++) {
    result.relay.push(await block(relay));
    result.refused.push(await block(refused));
  }
  report("bench", result);
})();
)js";

std::string page_script() {
    std::string script = kPage;
    for (auto [name, value] : {std::pair{"@CALLS@", kCallsPerBlock}, {"@BLOCKS@", kBlocks}}) {
        for (auto at = script.find(name); at != std::string::npos; at = script.find(name)) {
            script.replace(at, std::string(name).size(), std::to_string(value));
        }
    }
    return script;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<double> numbers(const Json& list) {
    return list.get<std::vector<double>>();
}

double calls_per_second(const std::vector<double>& block_means) {
    double total_ms = 0;
    for (double mean : block_means) {
        total_ms += mean * kCallsPerBlock;
    }
    return block_means.size() * kCallsPerBlock / (total_ms / 1000);
}

}  // namespace

int main() {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", page_script());
    Program program(desktop, kTestCopy);
    auto result = site.wait_report("bench", std::chrono::minutes(5));
    if (!result) {
        std::fprintf(stderr, "the page reported nothing\n%s", program.error_output().c_str());
        return 1;
    }
    std::printf("relay answer: %s\n", result->at("relay_answer").dump().c_str());
    std::printf("refused call's answer: %s\n", result->at("refused_answer").dump().c_str());
    std::printf("%d blocks of %d calls each, interleaved\n", kBlocks, kCallsPerBlock);
    const std::vector<double> relay = numbers(result->at("relay"));
    const std::vector<double> refused = numbers(result->at("refused"));
    std::printf("%-14s %16s %10s\n", "", "median ms/call", "calls/s");
    std::printf("%-14s %16.3f %10.0f\n", "atelier_relay", median(relay), calls_per_second(relay));
    std::printf("%-14s %16.3f %10.0f\n", "refused call", median(refused),
                calls_per_second(refused));
    std::vector<double> ratios;
    for (std::size_t i = 0; i < relay.size() && i < refused.size(); ++i) {
        ratios.push_back(relay[i] / refused[i]);
    }
    std::printf(
        "relay/refused call: %.2f (ratio of the medians), %.2f (median ratio of neighbouring "
        "blocks)\n",
        median(relay) / median(refused), median(ratios));
    return 0;
}
