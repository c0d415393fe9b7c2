// The IPC round trip as a page sees it: atelier_relay with a request that is not JSON (the
// caller check, the permission decision, the job pool and the hand-back to the main thread)
// against a call the program refuses at once (a command no permission grants), which takes the
// same way to the program and back, interleaved in blocks in the same page run.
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
const bare = () => ipc.invoke("bench").then(String, (error) => error.message);
async function block(call) {
  const start = performance.now();
  for (let i = 0; i < @CALLS@; i++) await call();
  return (performance.now() - start) / @CALLS@;
}
(async () => {
  for (let i = 0; i < 200; i++) { await relay(); await bare(); }
  const result = {relay: [], bare: [], relay_answer: await relay(), bare_answer: await bare()};
  for (let b = 0; b < @BLOCKS@; b++) {
    result.relay.push(await block(relay));
    result.bare.push(await block(bare));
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
    std::printf("bare answer:  %s\n", result->at("bare_answer").dump().c_str());
    std::printf("%d blocks of %d calls each, interleaved\n", kBlocks, kCallsPerBlock);
    const std::vector<double> relay = numbers(result->at("relay"));
    const std::vector<double> bare = numbers(result->at("bare"));
    std::printf("%-14s %16s %10s\n", "", "median ms/call", "calls/s");
    std::printf("%-14s %16.3f %10.0f\n", "atelier_relay", median(relay), calls_per_second(relay));
    std::printf("%-14s %16.3f %10.0f\n", "refused call", median(bare), calls_per_second(bare));
    std::vector<double> ratios;
    for (std::size_t i = 0; i < relay.size() && i < bare.size(); ++i) {
        ratios.push_back(relay[i] / bare[i]);
    }
    std::printf(
        "relay/bare: %.2f (ratio of the medians), %.2f (median ratio of neighbouring "
        "blocks)\n",
        median(relay) / median(bare), median(ratios));
    return 0;
}
