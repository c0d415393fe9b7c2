// What the conversion job adds to a Markdown-to-docx conversion: the job (request parsing,
// path resolution, scope checks, program lookup, the checks of the output) against the same
// Pandoc command line run directly through the process runner, in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Workspace {
    Workspace() {
        std::ofstream(root / "notes.md") << "# Rapport\n\nBonjour le *monde*.\n\n"
                                            "- un\n- deux\n- trois\n\n| a | b |\n|---|---|\n"
                                            "| 1 | 2 |\n";
        if (!scope.add_pick(root, orvanel::scope::PickKind::folder_recursive))
            std::abort();
        const auto found = orvanel::atelier::find_program("pandoc");
        if (!found)
            std::abort();
        pandoc = found->string();
    }
    orvanel::test::TempDir folder;
    fs::path root = fs::canonical(folder.path());
    orvanel::scope::FolderScope scope;
    std::string pandoc;
};

Workspace& workspace() {
    static Workspace shared;
    return shared;
}

// Each step runs one direct Pandoc conversion and one conversion job, alternating, so that a
// change in the machine's load touches both alike; the counters give the medians and their ratio.
struct Pair {
    std::vector<std::string> direct_arguments;
    fs::path direct_output;
    std::string request;
    fs::path atelier_output;
};

Pair make_pair_of_runs(const Workspace& w) {
    Pair pair;
    pair.direct_output = w.root / "direct.docx";
    pair.direct_arguments = {(w.root / "notes.md").string(), "-o", pair.direct_output.string(),
                             "--resource-path=" + w.root.string()};
    pair.atelier_output = w.root / "atelier.docx";
    orvanel::Json request = orvanel::Json::object();
    request["sources"] = orvanel::Json::array({(w.root / "notes.md").string()});
    request["output"] = pair.atelier_output.string();
    request["format"] = "docx";
    pair.request = orvanel::to_json_text(request);
    return pair;
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_DirectThenJob(benchmark::State& state) {
    auto& w = workspace();
    const Pair pair = make_pair_of_runs(w);
    const auto check = w.scope.folder_check();
    std::vector<double> direct;
    std::vector<double> job;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const auto ran = orvanel::atelier::run_tool(w.pandoc, pair.direct_arguments);
        direct.push_back(milliseconds_since(start));
        if (!ran)
            state.SkipWithError(ran.error().c_str());

        start = std::chrono::steady_clock::now();
        const std::string answer = orvanel::atelier::run_job("convert", pair.request, false, check);
        job.push_back(milliseconds_since(start));
        if (answer != R"({"ok":true})")
            state.SkipWithError(answer.c_str());

        state.PauseTiming();
        fs::remove(pair.direct_output);
        fs::remove(pair.atelier_output);
        state.ResumeTiming();
    }
    state.counters["direct_ms"] = median(direct);
    state.counters["job_ms"] = median(job);
    state.counters["ratio"] = median(job) / median(direct);
}

}  // namespace

BENCHMARK(BM_DirectThenJob)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(10);

BENCHMARK_MAIN();
