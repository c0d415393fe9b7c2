// What the conversion job adds to a Markdown-to-docx conversion: the job (request parsing,
// path resolution, scope checks, program lookup, the checks of the output) against the same
// Pandoc command line run directly through the process runner.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "atelier/atelier.h"
#include "atelier/process.h"
#include "atelier/programs.h"
#include "base/json.h"

namespace fs = std::filesystem;

namespace {

struct Workspace {
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "ov-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = fs::canonical(pattern);
        std::ofstream(root / "notes.md") << "# Rapport\n\nBonjour le *monde*.\n\n"
                                            "- un\n- deux\n- trois\n\n| a | b |\n|---|---|\n"
                                            "| 1 | 2 |\n";
        if (!scope.add_pick(root, orvanel::atelier::PickKind::folder_recursive))
            std::abort();
        const auto found = orvanel::atelier::find_program("pandoc");
        if (!found)
            std::abort();
        pandoc = found->string();
    }
    ~Workspace() { fs::remove_all(root); }
    fs::path root;
    orvanel::atelier::FolderScope scope;
    std::string pandoc;
};

Workspace& workspace() {
    static Workspace shared;
    return shared;
}

void BM_PandocDirect(benchmark::State& state) {
    auto& w = workspace();
    const fs::path output = w.root / "direct.docx";
    const std::vector<std::string> arguments = {(w.root / "notes.md").string(), "-o",
                                                output.string(),
                                                "--resource-path=" + w.root.string()};
    for (auto _ : state) {
        const auto ran = orvanel::atelier::run_tool(w.pandoc, arguments);
        if (!ran)
            state.SkipWithError(ran.error().c_str());
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
}

void BM_AtelierConvert(benchmark::State& state) {
    auto& w = workspace();
    const fs::path output = w.root / "atelier.docx";
    orvanel::Json request = orvanel::Json::object();
    request["sources"] = orvanel::Json::array({(w.root / "notes.md").string()});
    request["output"] = output.string();
    request["format"] = "docx";
    const std::string text = orvanel::to_json_text(request);
    const auto check = w.scope.folder_check();
    for (auto _ : state) {
        const std::string answer = orvanel::atelier::run_job("convert", text, false, check);
        if (answer != R"({"ok":true})")
            state.SkipWithError(answer.c_str());
        state.PauseTiming();
        fs::remove(output);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_PandocDirect)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AtelierConvert)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_PandocDirect)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_AtelierConvert)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

BENCHMARK_MAIN();
