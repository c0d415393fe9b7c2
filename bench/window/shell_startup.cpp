// Start-up of the window against the floor of a bare WebKitGTK window, in the same run, phase
// by phase (page_phases.h: each window reports its phases on the monotonic clock):
//   - offline, so that the start page stays: from process start to the start page painted and
//     loaded (the bare window shows the same start page files from disk);
//   - online, from process start to the site's "/chat" page loaded (its load event reaches the
//     site), with every phase on the way: the window mapped, the start page, the hand-over;
//   - memory (PSS) of the program and its web processes, and their CPU time, with "/chat" idle.
// The browser in app mode joins where it is installed (its load event only).
// Runs itself inside tests/e2e/isolate (own display, network and session bus).
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/httplib_server.h"
#include "support/program_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int runs = 9;                 // OV_BENCH_RUNS overrides
constexpr int kPort = 47810;  // the test copy's origin
constexpr const char* kChat = "http://localhost:47810/chat";

// A modest page standing in for the site's entry page: text, a style sheet, a script.
constexpr const char* kChatPage = R"html(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Chat</title>
<style>body{font:16px/1.5 system-ui,sans-serif;background:#fdf6ec;color:#2b2118;margin:0}
main{max-width:720px;margin:0 auto;padding:24px}p{margin:0 0 12px}</style></head>
<body><main id="log"></main><script>
const log = document.getElementById("log");
for (let i = 0; i < 200; i++) {
  const p = document.createElement("p");
  p.textContent = "Message " + i + ": the quick brown fox jumps over the lazy dog.";
  log.append(p);
}
addEventListener("load", () => fetch("/loaded", {method: "POST"}));
</script></body></html>
)html";

struct Site {
    std::mutex mutex;
    std::optional<Clock::time_point> loaded;
    // Last: they stop before what their handlers use goes.
    orvanel::test::HttplibServer v4{[this](httplib::Server& server) { add_routes(server); },
                                    "127.0.0.1", kPort};
    orvanel::test::HttplibServer v6{[this](httplib::Server& server) { add_routes(server); }, "::1",
                                    kPort};

    void add_routes(httplib::Server& server) {
        server.Get("/chat", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(kChatPage, "text/html; charset=utf-8");
        });
        server.Post("/loaded", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            if (!loaded) {
                loaded = Clock::now();
            }
            response.set_content("{}", "application/json");
        });
    }
    void reset() {
        std::lock_guard lock(mutex);
        loaded.reset();
    }
    std::optional<Clock::time_point> loaded_at() {
        std::lock_guard lock(mutex);
        return loaded;
    }
};

// The phases a window reported (page_phases.h), in milliseconds after its spawn.
using Phases = std::map<std::string, double>;

struct Child {
    pid_t pid = -1;
    int output = -1;
    std::string buffer;
    timespec spawned{};
    Phases phases;
};

double ms_between(const timespec& from, long long to_ns) {
    long long from_ns = static_cast<long long>(from.tv_sec) * 1000000000LL + from.tv_nsec;
    return static_cast<double>(to_ns - from_ns) / 1e6;
}

Child start(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    // `extra_env` replaces the entries of the same name.
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        std::string name = name_of(*e);
        if (std::none_of(extra_env.begin(), extra_env.end(),
                         [&](const std::string& x) { return name_of(x) == name; })) {
            env_text.emplace_back(*e);
        }
    }
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    Child child;
    clock_gettime(CLOCK_MONOTONIC, &child.spawned);
    if (posix_spawn(&child.pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
}

// Reads the child's phase lines until every name of `wanted` arrived (true) or `timeout` passed.
bool wait_phases(Child& child, const std::vector<std::string>& wanted,
                 std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    auto complete = [&] {
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const std::string& name) { return child.phases.contains(name); });
    };
    while (!complete()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd fd{child.output, POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char chunk[4096];
        ssize_t read_bytes = read(child.output, chunk, sizeof chunk);
        if (read_bytes <= 0) {
            return false;
        }
        child.buffer.append(chunk, static_cast<std::size_t>(read_bytes));
        for (std::size_t end; (end = child.buffer.find('\n')) != std::string::npos;) {
            std::istringstream line(child.buffer.substr(0, end));
            child.buffer.erase(0, end + 1);
            std::string word, name;
            long long ns = 0;
            if (line >> word >> name >> ns && word == "phase" && !child.phases.contains(name)) {
                child.phases[name] = ms_between(child.spawned, ns);
            }
        }
    }
    return true;
}

void stop(Child& child) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    close(child.output);
    std::this_thread::sleep_for(300ms);  // let the web processes go
}

// The text of a file under /proc, empty when the process went away meanwhile (a stream would
// throw on the read error a vanished process gives).
std::string proc_text(const fs::path& file) {
    std::string text;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof chunk)) > 0;) {
        text.append(chunk, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

// The fields of /proc/<pid>/stat from the third on (state, parent, ...), empty when gone.
std::vector<std::string> stat_fields(const fs::path& process) {
    std::string text = proc_text(process / "stat");
    std::size_t close_paren = text.rfind(')');
    std::vector<std::string> fields;
    if (close_paren != std::string::npos) {
        std::istringstream rest(text.substr(close_paren + 2));
        for (std::string field; rest >> field;) {
            fields.push_back(field);
        }
    }
    return fields;
}

std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) {
            continue;
        }
        if (auto fields = stat_fields(entry.path()); fields.size() > 1) {
            parents[std::stoi(name)] = std::stoi(fields[1]);
        }
    }
    std::vector<pid_t> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

double pss_mib(pid_t root) {
    double kib = 0;
    for (pid_t pid : process_tree(root)) {
        std::istringstream rollup(proc_text("/proc/" + std::to_string(pid) + "/smaps_rollup"));
        for (std::string line; std::getline(rollup, line);) {
            if (line.starts_with("Pss:")) {
                kib += std::stod(line.substr(4));
            }
        }
    }
    return kib / 1024.0;
}

double cpu_seconds(pid_t root) {
    double ticks = 0;
    for (pid_t pid : process_tree(root)) {
        // utime and stime are fields 14 and 15 of the line, 12 and 13 from the state on.
        if (auto fields = stat_fields("/proc/" + std::to_string(pid)); fields.size() > 12) {
            ticks += std::stod(fields[11]) + std::stod(fields[12]);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Online means a default route in the benchmark's own network namespace.
void set_online(bool online) {
    orvanel::test::run_shell(online ? "ip route replace default via 192.0.2.1 dev lo"
                                    : "ip route del default");
}

// One way of showing the site: the program, or a floor to hold it against.
struct Variant {
    std::string name;
    std::vector<std::string> start_page_argv;  // offline start, the start page stays; empty: none
    std::vector<std::string> site_argv;        // online start, through to the site's load event
    std::vector<std::string> env;
    bool reports_phases = true;
};

struct Sample {
    Phases offline;  // the start page's phases, machine offline
    Phases online;   // every phase through to the site, and the site's own "load-event"
    double cpu_to_load = 0;
    double pss = 0;
    double idle_cpu = 0;
    double web_processes = 0;
};

int count_web_processes(pid_t root) {
    int count = 0;
    for (pid_t pid : process_tree(root)) {
        count += proc_text("/proc/" + std::to_string(pid) + "/comm").starts_with("WebKitWebProces")
                     ? 1
                     : 0;
    }
    return count;
}

// One start offline (the start page stays and is measured), then one online: the site's load
// event, then three idle seconds.
std::optional<Sample> measure(Site& site, const Variant& variant) {
    Sample sample;
    if (!variant.start_page_argv.empty()) {
        set_online(false);
        Child first = start(variant.start_page_argv, variant.env);
        bool shown = wait_phases(first, {"start-painted", "start-loaded"}, 20s);
        stop(first);
        set_online(true);
        if (!shown) {
            return std::nullopt;
        }
        sample.offline = first.phases;
    }

    site.reset();
    Child second = start(variant.site_argv, variant.env);
    auto deadline = Clock::now() + 20s;
    while (!site.loaded_at() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (!site.loaded_at()) {
        stop(second);
        return std::nullopt;
    }
    // On a loaded machine wall time mostly says how long the process waited for a core; the
    // processor time it took until the load event says what it asked of the machine.
    sample.cpu_to_load = cpu_seconds(second.pid);
    sample.online["load-event"] = ms_between(
        second.spawned,
        std::chrono::duration_cast<std::chrono::nanoseconds>(site.loaded_at()->time_since_epoch())
            .count());
    if (variant.reports_phases) {
        wait_phases(second, {"site-painted", "site-loaded"}, 5s);
    }
    sample.online.insert(second.phases.begin(), second.phases.end());
    std::this_thread::sleep_for(1s);
    double cpu_before = cpu_seconds(second.pid);
    std::this_thread::sleep_for(3s);
    sample.idle_cpu = cpu_seconds(second.pid) - cpu_before;
    sample.pss = pss_mib(second.pid);
    sample.web_processes = count_web_processes(second.pid);
    stop(second);
    return sample;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

// The median of a phase over the samples that reported it (NaN when fewer than half did).
double phase_median(const std::vector<Sample>& samples, Phases Sample::*set,
                    const std::string& name, double q = 0.5) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        if (auto found = (sample.*set).find(name); found != (sample.*set).end()) {
            values.push_back(found->second);
        }
    }
    if (values.empty() || values.size() * 2 < samples.size()) {
        return std::nan("");
    }
    return quantile(values, q);
}

double field_median(const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(sample.*field);
    }
    return quantile(values, 0.5);
}

using Results = std::vector<std::pair<Variant, std::vector<Sample>>>;

void print_cell(double value, const char* format) {
    if (std::isnan(value)) {
        std::printf("%9s", "-");
    } else {
        std::printf(format, value);
    }
}

// One row per phase, one column per variant (median ms after spawn), and each variant's ratio
// to the reference's column where both have the phase.
void print_phase_table(const char* title, const Results& results, Phases Sample::*set,
                       const std::vector<std::string>& names, std::size_t reference) {
    std::printf("\n%s (median ms after spawn)\n%-16s", title, "phase");
    for (const auto& [variant, samples] : results) {
        std::printf(" %8.8s", variant.name.c_str());
    }
    std::printf("  ");
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i != reference) {
            std::printf(" %8.8s", results[i].first.name.c_str());
        }
    }
    std::printf("  (ratio to %s)\n", results[reference].first.name.c_str());
    for (const std::string& name : names) {
        std::printf("%-16s", name.c_str());
        for (const auto& [variant, samples] : results) {
            print_cell(phase_median(samples, set, name), "%9.0f");
        }
        std::printf("  ");
        double floor = phase_median(results[reference].second, set, name);
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (i != reference) {
                print_cell(phase_median(results[i].second, set, name) / floor, "%8.2fx");
            }
        }
        std::printf("\n");
    }
}

void print_field_row(const Results& results, const char* title, double Sample::*field,
                     const char* format) {
    std::printf("\n%-16s", title);
    for (const auto& [variant, samples] : results) {
        std::printf(format, field_median(samples, field));
    }
}

void report(const Results& results, std::size_t reference) {
    const std::vector<std::string> start_page = {
        "main",  "config", "instance",        "context",       "facilities",
        "setup", "mapped", "start-committed", "start-painted", "start-loaded"};
    std::vector<std::string> online = start_page;
    online.insert(online.end(),
                  {"handover", "site-committed", "site-painted", "site-loaded", "load-event"});
    std::printf("median of %d runs, alternated; variants:", runs);
    for (const auto& [variant, samples] : results) {
        std::printf(" %s", variant.name.c_str());
    }
    print_phase_table("online, through to the site's load event", results, &Sample::online, online,
                      reference);
    print_phase_table("offline, the start page stays", results, &Sample::offline, start_page,
                      reference);
    std::printf("\n%-16s", "load-event p25-p75");
    for (const auto& [variant, samples] : results) {
        std::printf("  %s %.0f-%.0f", variant.name.c_str(),
                    phase_median(samples, &Sample::online, "load-event", 0.25),
                    phase_median(samples, &Sample::online, "load-event", 0.75));
    }
    print_field_row(results, "CPU s to load", &Sample::cpu_to_load, "%9.2f");
    print_field_row(results, "PSS MiB", &Sample::pss, "%9.1f");
    print_field_row(results, "idle CPU s/3 s", &Sample::idle_cpu, "%9.2f");
    print_field_row(results, "web processes", &Sample::web_processes, "%9.0f");
    std::printf("\n");
}

// The start page's own files in `folder`, with a shell object that names the site's "/chat",
// so that a bare window goes through the same hand-over as the program.
fs::path write_start_page_copy(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path local = fs::path(OV_SOURCE_DIR) / "local";
    for (const char* file : {"start.css", "start.js", "symbol.svg"}) {
        fs::copy_file(local / file, folder / file, fs::copy_options::overwrite_existing);
    }
    std::ifstream in(local / "index.html");
    std::string page((std::istreambuf_iterator<char>(in)), {});
    const std::string script = "<script src=\"start.js\" defer></script>";
    page.insert(page.find(script),
                std::string("<script>window.__ovShell = Object.freeze({start: \"") + kChat +
                    "\"});</script>\n");
    std::ofstream(folder / "index.html") << page;
    return folder / "index.html";
}

std::string find_browser() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// The variants to run: the program; the bare window with compositing off (the program's
// setting, and the reference), as the engine chooses, and going through the same start page
// from disk; the browser in app mode where it is installed. OV_BENCH_ONLY (names, comma
// separated) picks some, and may name "before": the program at OV_BENCH_BEFORE, an earlier
// build, alternated with this one.
std::vector<Variant> variants(const std::vector<std::string>& env, const fs::path& scratch) {
    const std::string start_page_file =
        std::string("file://") + OV_SOURCE_DIR + "/local/index.html";
    const fs::path hand_over = write_start_page_copy(scratch / "start");
    std::vector<std::string> flat = env;
    flat.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    std::vector<Variant> all = {
        {"orvanel", {OV_BENCH_PROGRAM}, {OV_BENCH_PROGRAM}, env},
        {"bare", {OV_BENCH_BARE, start_page_file}, {OV_BENCH_BARE, kChat}, flat},
        {"bare-gl", {OV_BENCH_BARE, start_page_file}, {OV_BENCH_BARE, kChat}, env},
        {"bare-hand", {}, {OV_BENCH_BARE, "file://" + hand_over.string()}, flat},
    };
    if (std::string browser = find_browser(); !browser.empty()) {
        all.push_back({"chromium",
                       {},
                       {browser, std::string("--app=") + kChat,
                        "--user-data-dir=" + (scratch / "chromium").string(), "--no-first-run",
                        "--no-default-browser-check", "--no-sandbox", "--window-size=1280,860"},
                       env,
                       false});
    } else {
        std::printf("chromium is not installed: the browser is left out\n");
    }
    std::vector<Variant> extra;
    if (const char* before = std::getenv("OV_BENCH_BEFORE")) {
        extra.push_back({"before", {before}, {before}, env});
    }
    const char* only = std::getenv("OV_BENCH_ONLY");
    if (!only) {
        return all;
    }
    std::vector<Variant> picked;
    std::istringstream names(only);
    for (std::string name; std::getline(names, name, ',');) {
        for (const std::vector<Variant>* list : {&all, &extra}) {
            for (const Variant& variant : *list) {
                if (variant.name == name) {
                    picked.push_back(variant);
                }
            }
        }
    }
    return picked;
}

// Runs the variants in turn, round after round, so that the machine's load falls on all alike.
void compare(const std::vector<std::string>& env, Site& site, const fs::path& scratch) {
    Results results;
    for (Variant& variant : variants(env, scratch)) {
        results.emplace_back(std::move(variant), std::vector<Sample>());
    }
    if (results.empty()) {
        std::fprintf(stderr, "OV_BENCH_ONLY names no variant\n");
        std::exit(2);
    }
    for (int run = 0; run <= runs; ++run) {
        for (auto& [variant, samples] : results) {
            auto sample = measure(site, variant);
            if (!sample) {
                std::fprintf(stderr, "a run of %s did not finish\n", variant.name.c_str());
                std::exit(1);
            }
            if (run > 0) {  // the first round only warms the caches
                samples.push_back(std::move(*sample));
            }
        }
    }
    std::size_t reference = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (results[i].first.name == "bare") {
            reference = i;
        }
    }
    report(results, reference);
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("OV_E2E_ISOLATED")) {
        execl(OV_BENCH_ISOLATE, OV_BENCH_ISOLATE, argv[0], nullptr);
        std::perror("isolate");
        return 1;
    }
    (void)argc;
    fs::path home = fs::temp_directory_path() / ("ov-bench-" + std::to_string(getpid()));
    fs::create_directories(home);
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CACHE_HOME=" + (home / "cache").string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string()};
    if (const char* count = std::getenv("OV_BENCH_RUNS")) {
        runs = std::max(1, std::atoi(count));
    }
    Site site;
    compare(env, site, home);
    fs::remove_all(home);
}
