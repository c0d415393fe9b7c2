// What the file commands cost the window process in memory, as a page sees them: the growth of
// the program's peak resident set (VmHWM, set back just before the step) while a page, each time
// in a window of its own,
//   - writes 1 MiB with fs:write_file (the reference: the channel, the command and the script
//     context's first use), then 64 MiB, 256 MiB and 1 GiB: the growth should not follow the
//     file's size;
//   - reads one 100 MiB file with fs:read_file (the reference for reads), then six at once;
// and how fast each step moved its bytes (from the page's start to its report), so a change that
// saves memory can be seen not to slow the writes.
// The memory of the engine's web process (where the page holds its bytes) is not counted.
//
// Runs the test copy of the program in a real window: tests/e2e/isolate
// build/bench/bench_file_memory
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_pages.h"

namespace {

using namespace orvanel;
using namespace orvanel::e2e;
namespace fs = std::filesystem;

constexpr long kMiB = 1024 * 1024;

struct Step {
    std::string name;
    std::string script;  // a page expression giving a promise
    long file_mib;       // the bytes the step moves
};

// The page runs the step once the bench serves /go (it sets the peak back first) and reports
// how it went.
std::string page_script(const Step& step) {
    return std::string(kCallHelper) +
           "const ipc = window.__ovIpc;\n"
           "const go = () => fetch('/go').then((r) => r.ok ? true :"
           "  new Promise((next) => setTimeout(next, 50)).then(go));\n"
           "(async () => {\n"
           "  report('ready', true);\n"
           "  await go();\n"
           "  report('outcome', await " +
           step.script +
           ".then(() => 'done', (e) => String(e.message)));\n"
           "})();\n";
}

std::string write_step(const fs::path& file, long mib) {
    return "ipc.invoke('fs:write_file', {path: " + js(file.string()) + ", data: new Uint8Array(" +
           std::to_string(mib * kMiB) + ").fill(7)})";
}

std::string reads_step(const std::vector<fs::path>& files) {
    std::string script = "Promise.all([";
    for (const fs::path& file : files) {
        script += "ipc.invoke('fs:read_file', {path: " + js(file.string()) +
                  "}).then((b) => { if (b.length !== " + std::to_string(100 * kMiB) +
                  ") throw new Error('short read'); }),";
    }
    return script + "])";
}

long status_kib(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// Since Linux 4.0 writing 5 sets the peak back to the present resident set.
void reset_peak(pid_t pid) {
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

struct Growth {
    long peak_kib = 0;
    long kept_kib = 0;
    double seconds = 0;  // from /go to the page's report
    std::string outcome;
};

std::optional<Growth> measure(const ScratchDesktop& desktop, const Step& step) {
    TestSite site;
    site.page("/chat", page_script(step));
    Program program(desktop, kTestCopy);
    if (!site.wait_report("ready", std::chrono::minutes(2))) {
        std::fprintf(stderr, "the page never started\n%s", program.error_output().c_str());
        return std::nullopt;
    }
    reset_peak(program.pid());
    const long before = status_kib(program.pid(), "VmRSS");
    const auto started = std::chrono::steady_clock::now();
    site.page("/go", "");
    auto outcome = site.wait_report("outcome", std::chrono::minutes(5));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (!outcome) {
        std::fprintf(stderr, "%s gave no answer\n%s", step.name.c_str(),
                     program.error_output().c_str());
        return std::nullopt;
    }
    return Growth{status_kib(program.pid(), "VmHWM") - before,
                  status_kib(program.pid(), "VmRSS") - before, took.count(),
                  outcome->get<std::string>()};
}

}  // namespace

int main() {
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    std::vector<fs::path> sources;
    for (int i = 0; i < 6; ++i) {
        sources.push_back(work / ("source" + std::to_string(i) + ".bin"));
        std::ofstream(sources.back()) << "x";
        fs::resize_file(sources.back(), 100 * kMiB);
    }
    const std::vector<Step> steps = {
        {"write 1 MiB (reference)", write_step(work / "small.bin", 1), 1},
        {"write 64 MiB", write_step(work / "w64.bin", 64), 64},
        {"write 256 MiB", write_step(work / "w256.bin", 256), 256},
        {"write 1 GiB", write_step(work / "w1024.bin", 1024), 1024},
        {"read 100 MiB once (reference)", reads_step({sources[0]}), 100},
        {"read 100 MiB six times at once", reads_step(sources), 600},
    };
    std::printf("%-32s %10s %14s %14s %10s %10s\n", "step (each in a fresh window)", "MiB moved",
                "peak growth", "kept after", "MiB/s", "outcome");
    for (const Step& step : steps) {
        const auto growth = measure(desktop, step);
        if (!growth) {
            return 1;
        }
        std::printf("%-32s %10ld %10ld MiB %10ld MiB %10.0f %10s\n", step.name.c_str(),
                    step.file_mib, growth->peak_kib / 1024, growth->kept_kib / 1024,
                    static_cast<double>(step.file_mib) / growth->seconds, growth->outcome.c_str());
    }
    return 0;
}
