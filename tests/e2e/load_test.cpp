// The window under load: 200 calls at once from the site page (downloads held by a slow loopback
// server, conversions with the real pandoc, detections with a fake git, file commands in a picked
// folder). Every call answers; quick calls answer while the downloads are still held; and once
// everything is over the program's threads and descriptors return to their count before.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>

#include "harness.h"
#include "ipc_pages.h"
#include "support/httplib_server.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kSlowPort = kSitePort + 2;
constexpr int kDownloads = 70;  // more than the pool's cap for long jobs
constexpr int kConversions = 10;
constexpr int kDetections = 40;
constexpr int kFileCalls = 200 - kDownloads - kConversions - kDetections;

// A loopback server that holds every reply until released.
class SlowServer {
  public:
    SlowServer() = default;
    // The held replies end first, so the server's stop need not wait for them.
    ~SlowServer() { release(); }
    bool wait_waiting(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return waiting_ >= count; });
    }
    int waiting() {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int served() {
        std::lock_guard lock(mutex_);
        return served_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    void add_routes(httplib::Server& server) {
        server.new_task_queue = [] { return new httplib::ThreadPool(kDownloads + 8); };
        server.Get("/file-.*", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait_for(lock, 120s, [this] { return released_; });
            ++served_;
            response.set_content(std::string(1024, 'x'), "text/plain");
        });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int served_ = 0;
    bool released_ = false;
    // Last: it stops before what its handler uses goes.
    test::HttplibServer server_{[this](httplib::Server& server) { add_routes(server); },
                                "127.0.0.1", kSlowPort};
};

std::size_t entries(const fs::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        ++count;
    }
    return count;
}

struct Counts {
    std::size_t threads;
    std::size_t descriptors;
};

// What each open descriptor of the process refers to.
std::multiset<std::string> descriptor_targets(pid_t pid) {
    std::multiset<std::string> targets;
    std::error_code error;
    const fs::path folder = "/proc/" + std::to_string(pid) + "/fd";
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code unreadable;
        targets.insert(fs::read_symlink(it->path(), unreadable).string());
    }
    return targets;
}

// Threads, and descriptors other than the engine's own reads of kernel files: its memory
// pressure monitor opens /proc and /sys/fs/cgroup files the first time memory grows and keeps
// them for the life of the process.
Counts counts_of(pid_t pid) {
    std::size_t descriptors = 0;
    for (const std::string& target : descriptor_targets(pid)) {
        descriptors += target.starts_with("/proc/") || target.starts_with("/sys/") ? 0 : 1;
    }
    return {entries("/proc/" + std::to_string(pid) + "/task"), descriptors};
}

// The page: waits for /go, fires the 200 calls, reports 'fired', waits for /measure, times quick
// calls while the downloads are held, reports them, then reports what every call answered.
std::string load_page(const fs::path& work) {
    const std::string folder = js(work.string());
    const std::string slow = "http://localhost:" + std::to_string(kSlowPort);
    return std::string(kCallHelper) + "const ipc = window.__ovIpc; const work = " + folder +
           ";"
           "const waitFor = (path) => new Promise((go) => (function poll() {"
           "  fetch(path).then((reply) => reply.ok ? go() : setTimeout(poll, 20)); })());"
           "function plan(i) {"
           "  if (i < " +
           std::to_string(kDownloads) +
           ") return ['download', 'atelier_download', {request: JSON.stringify("
           "    {dir: work + '/downloads', url: '" +
           slow +
           "/file-' + i + '.txt'})}];"
           "  i -= " +
           std::to_string(kDownloads) + "; if (i < " + std::to_string(kConversions) +
           ") return ['convert', 'atelier_convert', {request: JSON.stringify("
           "    {sources: [work + '/note.md'], output: work + '/out/note-' + i + '.docx',"
           "     format: 'docx'})}];"
           "  i -= " +
           std::to_string(kConversions) + "; if (i < " + std::to_string(kDetections) +
           ") return ['detect', 'atelier_detect', {request: '{\"ids\":[\"git\"]}'}];"
           "  i -= " +
           std::to_string(kDetections) +
           ";"
           "  switch (i % 5) {"
           "    case 0: return ['fs', 'fs:write_text_file', {path: work + '/files/f-' + i,"
           "      text: 'text ' + i}];"
           "    case 1: return ['fs', 'fs:read_text_file', {path: work + '/note.md'}];"
           "    case 2: return ['fs', 'fs:stat', {path: work + '/note.md'}];"
           "    case 3: return ['fs', 'fs:read_dir', {path: work}];"
           "    default: return ['fs', 'fs:mkdir', {path: work + '/made/d-' + i,"
           "      recursive: true}];"
           "  }"
           "}"
           "async function timed(command, args) {"
           "  const start = performance.now();"
           "  const answer = await ipc.invoke(command, args).then((v) => v, (e) => e.message);"
           "  return {ms: performance.now() - start, answer: answer};"
           "}"
           "(async () => {"
           "  report('ready', await ipc.invoke('core:path:join', {paths: ['/a', 'b']}));"
           "  await waitFor('/go');"
           "  const calls = [];"
           "  for (let i = 0; i < 200; ++i) {"
           "    const [kind, command, args] = plan(i);"
           "    calls.push(ipc.invoke(command, args).then("
           "      (value) => ({kind: kind, value: value}),"
           "      (error) => ({kind: kind, error: String(error.message)})));"
           "  }"
           "  report('fired', true);"
           "  await waitFor('/measure');"
           "  const quick = [];"
           "  for (let i = 0; i < 5; ++i) {"
           "    quick.push(await timed('atelier_relay', {request: 'not json'}));"
           "    quick.push(await timed('fs:exists', {path: work + '/note.md'}));"
           "    quick.push(await timed('atelier_detect', {request: '{\"ids\":[\"git\"]}'}));"
           "  }"
           "  report('quick', quick);"
           "  report('all', await Promise.all(calls));"
           "})();";
}

TEST(Load, TwoHundredMixedCallsAllAnswerQuickCallsStayQuickAndNothingIsLeftBehind) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    fs::path work = picked_folder(desktop, "work");
    fs::create_directories(work / "downloads");
    fs::create_directories(work / "files");
    std::ofstream(work / "note.md") << "# Note\n\nSome *text*.\n";
    SlowServer slow;
    TestSite site;
    site.page("/chat", load_page(work));
    Program program(desktop, kTestCopy, git.environment());

    ASSERT_EQ(site.wait_report("ready", 60s), Json("/a/b")) << program.error_output();
    const Counts before = counts_of(program.pid());
    const auto targets_before = descriptor_targets(program.pid());
    site.page("/go", "");
    ASSERT_TRUE(site.wait_report("fired"));
    // The long jobs are running: as many downloads as the pool lets run are held by the server.
    ASSERT_TRUE(slow.wait_waiting(kDownloads - 6, 60s))
        << "only " << slow.waiting() << " downloads reached the server";
    site.page("/measure", "");

    // Quick calls answer while every download is still held (well before a held download gives
    // up for lack of data).
    auto quick = site.wait_report("quick", 20s);
    const int served_when_quick = slow.served();
    slow.release();
    EXPECT_TRUE(quick) << "quick calls waited behind the held downloads";
    EXPECT_EQ(served_when_quick, 0);
    double slowest = 0;
    std::string figures;
    if (quick) {
        for (const Json& timing : *quick) {
            const double ms = timing.at("ms").get<double>();
            slowest = std::max(slowest, ms);
            figures += std::to_string(static_cast<int>(ms)) + " ";
        }
        EXPECT_EQ(quick->at(0).at("answer"), R"({"error":"bad request","ok":false})");
        EXPECT_EQ(quick->at(1).at("answer"), true);
        EXPECT_NE(quick->at(2).at("answer").get<std::string>().find("\"found\":true"),
                  std::string::npos);
    }

    auto all = site.wait_report("all", 120s);
    ASSERT_TRUE(all) << "not every call answered\n" << program.error_output();
    ASSERT_EQ(all->size(), 200u);
    std::map<std::string, int> answered;
    for (const Json& outcome : *all) {
        const std::string kind = outcome.at("kind");
        EXPECT_TRUE(outcome.contains("value")) << outcome;
        if (kind == "fs" || !outcome.contains("value")) {
            answered[kind] += outcome.contains("value") ? 1 : 0;
            continue;
        }
        const Json answer = parse_or_null(outcome.at("value").get<std::string>());
        const bool ok = kind == "detect" ? answer.contains("tools") : answer.value("ok", false);
        EXPECT_TRUE(ok) << outcome;
        answered[kind] += ok ? 1 : 0;
    }
    EXPECT_EQ(answered["download"], kDownloads);
    EXPECT_EQ(answered["convert"], kConversions);
    EXPECT_EQ(answered["detect"], kDetections);
    EXPECT_EQ(answered["fs"], kFileCalls);
    EXPECT_EQ(entries(work / "downloads"), static_cast<std::size_t>(kDownloads));
    EXPECT_EQ(git.runs(), kDetections + 5);

    // Idle workers leave after a while; the counts must come back to where they were.
    Counts after = counts_of(program.pid());
    const auto settling = Clock::now();
    wait_until(
        [&] {
            after = counts_of(program.pid());
            return after.threads <= before.threads && after.descriptors <= before.descriptors;
        },
        60s);
    std::cout << "quick calls under load (ms): " << figures << "slowest " << slowest
              << "\nthreads before " << before.threads << " after " << after.threads
              << "; descriptors before " << before.descriptors << " after " << after.descriptors
              << " (settled in "
              << std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - settling).count()
              << " s)\n";
    RecordProperty("quick_call_slowest_ms", static_cast<int>(slowest));
    EXPECT_LE(after.threads, before.threads);
    const auto targets_after = descriptor_targets(program.pid());
    std::cout << "all descriptors, kernel files included: before " << targets_before.size()
              << " after " << targets_after.size() << "\n";
    std::string left;
    for (const std::string& target : targets_after) {
        if (!targets_before.contains(target)) {
            left += " " + target;
        }
    }
    EXPECT_LE(after.descriptors, before.descriptors) << "new descriptors:" << left;
}

}  // namespace
}  // namespace orvanel::e2e
