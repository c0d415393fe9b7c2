// Start-up of the window against the floor of a bare WebKitGTK window, in the same run:
//   - from process start to the start page's load finished, offline so that the page stays
//     (the bare window shows the same start page files from disk);
//   - from process start to the site's "/chat" page loaded (its load event reaches the site);
//   - memory (PSS) of the program and its web processes, and their CPU time, with "/chat" idle.
// Runs itself inside tests/e2e/isolate (own display, network and session bus).
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    httplib::Server v4;
    httplib::Server v6;
    std::vector<std::thread> threads;

    Site() {
        for (httplib::Server* server : {&v4, &v6}) {
            server->Get("/chat", [](const httplib::Request&, httplib::Response& response) {
                response.set_content(kChatPage, "text/html; charset=utf-8");
            });
            server->Post("/loaded", [this](const httplib::Request&, httplib::Response& response) {
                std::lock_guard lock(mutex);
                if (!loaded) {
                    loaded = Clock::now();
                }
                response.set_content("{}", "application/json");
            });
        }
        v4.bind_to_port("127.0.0.1", kPort);
        v6.bind_to_port("::1", kPort);
        threads.emplace_back([this] { v4.listen_after_bind(); });
        threads.emplace_back([this] { v6.listen_after_bind(); });
    }
    ~Site() {
        v4.stop();
        v6.stop();
        for (auto& thread : threads) {
            thread.join();
        }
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

struct Child {
    pid_t pid = -1;
    int output = -1;
    std::string buffer;
};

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
    if (posix_spawn(&child.pid, argp[0], &actions, nullptr, argp.data(), envp.data()) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    child.output = pipe_fds[0];
    return child;
}

// The moment a line starting with `prefix` appeared on the child's output.
std::optional<Clock::time_point> wait_line(Child& child, const std::string& prefix,
                                           std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        std::size_t start = 0;
        for (std::size_t end; (end = child.buffer.find('\n', start)) != std::string::npos;
             start = end + 1) {
            if (child.buffer.compare(start, prefix.size(), prefix) == 0) {
                child.buffer.erase(0, end + 1);
                return Clock::now();
            }
        }
        child.buffer.erase(0, start);
        pollfd fd{child.output, POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) {
            char chunk[4096];
            ssize_t read_bytes = read(child.output, chunk, sizeof chunk);
            if (read_bytes <= 0) {
                return std::nullopt;
            }
            child.buffer.append(chunk, static_cast<std::size_t>(read_bytes));
        }
    }
    return std::nullopt;
}

void stop(Child& child) {
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    close(child.output);
    std::this_thread::sleep_for(300ms);  // let the web processes go
}

// The fields of /proc/<pid>/stat from the third on (state, parent, ...), empty when gone.
std::vector<std::string> stat_fields(const fs::path& process) {
    std::ifstream stat(process / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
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
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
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
    std::system(online ? "ip route replace default via 192.0.2.1 dev lo"
                       : "ip route del default 2>/dev/null");
}

struct Sample {
    double start_page_s = 0;
    double chat_s = 0;
    double pss = 0;
    double idle_cpu = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One start: the start page's load finished, then "/chat" loaded, then three idle seconds.
std::optional<Sample> measure(Site& site, const std::vector<std::string>& start_page_argv,
                              const std::string& start_page_line,
                              const std::vector<std::string>& chat_argv,
                              const std::vector<std::string>& env) {
    Sample sample;
    auto t0 = Clock::now();
    if (!start_page_argv.empty()) {
        // Offline, so that both windows stay on the start page and show the same thing.
        set_online(false);
        Child first = start(start_page_argv, env);
        auto page = wait_line(first, start_page_line, 20s);
        stop(first);
        if (!page) {
            set_online(true);
            return std::nullopt;
        }
        sample.start_page_s = std::chrono::duration<double>(*page - t0).count();
    }
    set_online(true);

    site.reset();
    t0 = Clock::now();
    Child second = start(chat_argv, env);
    auto deadline = Clock::now() + 20s;
    while (!site.loaded_at() && Clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    if (!site.loaded_at()) {
        stop(second);
        return std::nullopt;
    }
    sample.chat_s = std::chrono::duration<double>(*site.loaded_at() - t0).count();
    std::this_thread::sleep_for(1s);
    double cpu_before = cpu_seconds(second.pid);
    std::this_thread::sleep_for(3s);
    sample.idle_cpu = cpu_seconds(second.pid) - cpu_before;
    sample.pss = pss_mib(second.pid);
    stop(second);
    return sample;
}

void report(const char* name, const std::vector<Sample>& samples) {
    std::vector<double> start_page, chat, pss, cpu;
    for (const Sample& s : samples) {
        start_page.push_back(s.start_page_s * 1000);
        chat.push_back(s.chat_s * 1000);
        pss.push_back(s.pss);
        cpu.push_back(s.idle_cpu);
    }
    std::printf(
        "%-34s start page %5.0f ms   /chat %5.0f ms   PSS %6.1f MiB   idle CPU %.2f s/3 s\n", name,
        median(start_page), median(chat), median(pss), median(cpu));
}

double ratio(const std::vector<Sample>& a, const std::vector<Sample>& b, double Sample::*field) {
    std::vector<double> x;
    std::vector<double> y;
    for (const Sample& s : a) {
        x.push_back(s.*field);
    }
    for (const Sample& s : b) {
        y.push_back(s.*field);
    }
    return median(x) / median(y);
}

void print_ratio(const char* name, const std::vector<Sample>& ours,
                 const std::vector<Sample>& floor) {
    std::printf("%-34s start page %5.2fx   /chat %5.2fx   PSS %5.2fx\n", name,
                ratio(ours, floor, &Sample::start_page_s), ratio(ours, floor, &Sample::chat_s),
                ratio(ours, floor, &Sample::pss));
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

// Runs the program and the bare window in turn, the bare window both as the engine chooses and
// with compositing off (the program's setting). A third floor shows the bare window going
// through the same hand-over: the start page's files, from disk, with a shell object.
void compare(const std::vector<std::string>& env, Site& site, const fs::path& scratch) {
    const std::string start_page_file =
        std::string("file://") + OV_SOURCE_DIR + "/local/index.html";
    const fs::path hand_over = write_start_page_copy(scratch / "start");
    std::vector<std::string> no_compositing = env;
    no_compositing.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
    std::vector<Sample> ours;
    std::vector<Sample> bare;
    std::vector<Sample> bare_flat;
    std::vector<Sample> bare_hand_over;
    for (int run = 0; run <= runs; ++run) {
        auto o = measure(site, {OV_BENCH_PROGRAM}, "load orvanel://local/index.html",
                         {OV_BENCH_PROGRAM}, env);
        auto b = measure(site, {OV_BENCH_BARE, start_page_file}, "load " + start_page_file,
                         {OV_BENCH_BARE, kChat}, env);
        auto f = measure(site, {OV_BENCH_BARE, start_page_file}, "load " + start_page_file,
                         {OV_BENCH_BARE, kChat}, no_compositing);
        auto h =
            measure(site, {}, "", {OV_BENCH_BARE, "file://" + hand_over.string()}, no_compositing);
        if (!o || !b || !f || !h) {
            std::fprintf(stderr, "a run did not finish\n");
            std::exit(1);
        }
        if (run > 0) {  // the first round only warms the caches
            ours.push_back(*o);
            bare.push_back(*b);
            bare_flat.push_back(*f);
            bare_hand_over.push_back(*h);
        }
    }
    std::printf("median of %d runs\n", runs);
    report("Orvanel", ours);
    report("bare window, compositing off", bare_flat);
    report("bare window, engine's choice", bare);
    report("bare window, same start page", bare_hand_over);
    print_ratio("Orvanel / bare, compositing off", ours, bare_flat);
    print_ratio("Orvanel / bare, engine's choice", ours, bare);
    std::printf("%-34s /chat %5.2fx\n", "Orvanel / bare, same start page",
                ratio(ours, bare_hand_over, &Sample::chat_s));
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
