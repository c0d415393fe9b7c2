// Large file calls under load: eight writes and eight reads of tens of MiB in flight at once,
// while another process swaps a folder of the pick with a link, again and again, and small calls
// keep coming. Every call answers, with its bytes or a clear error, and the small calls are
// answered all along. Each call's time is printed for people; no assertion depends on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "harness.h"
#include "ipc_pages.h"
#include "support/temp_dir.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kEach = 8;
constexpr long kFileBytes = 40L << 20;

// A process of its own that exchanges `a` and `b` until it is killed.
class Swapper {
  public:
    Swapper(const fs::path& a, const fs::path& b) {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (;;) {
                ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
            }
        }
    }
    ~Swapper() { stop(); }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
};

// The page fires the writes and reads once /go is served, asks fs:exists over and over while
// they are under way, and reports each call: its kind, how it ended and its time.
std::string busy_page(const fs::path& work) {
    return std::string(kCallHelper) +
           "const ipc = window.__ovIpc; const work = " + js(work.string()) +
           "; const each = " + std::to_string(kEach) +
           "; const size = " + std::to_string(kFileBytes) +
           ";"
           "const waitFor = (path) => new Promise((go) => (function poll() {"
           "  fetch(path).then((reply) => reply.ok ? go() : setTimeout(poll, 20)); })());"
           "function timed(kind, promise) {"
           "  const start = performance.now();"
           "  return promise.then("
           "    (value) => ({kind: kind, ok: true, size: value && value.length,"
           "                 ms: performance.now() - start}),"
           "    (error) => ({kind: kind, error: String(error.message),"
           "                 ms: performance.now() - start}));"
           "}"
           "(async () => {"
           "  report('ready', await ipc.invoke('core:path:join', {paths: ['/a', 'b']}));"
           "  await waitFor('/go');"
           "  const calls = [];"
           "  for (let i = 0; i < each; ++i) {"
           "    const folder = i % 2 ? work + '/sub' : work + '/plain';"
           "    calls.push(timed('write', ipc.invoke('fs:write_file',"
           "      {path: folder + '/out-' + i + '.bin', data: new Uint8Array(size).fill(i)})));"
           "    calls.push(timed('read', ipc.invoke('fs:read_file',"
           "      {path: folder + '/in-' + i + '.bin'})));"
           "  }"
           "  let over = false;"
           "  const small = [];"
           "  const all = Promise.all(calls).then((done) => { over = true; return done; });"
           "  while (!over) {"
           "    small.push(await timed('exists', ipc.invoke('fs:exists',"
           "      {path: work + '/plain'})));"
           "  }"
           "  report('all', {calls: await all, small: small});"
           "})();";
}

TEST(BusyFiles, LargeWritesAndReadsWithAFolderSwappedAllAnswerAndSmallCallsGoOn) {
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    const fs::path outside = fs::canonical(desktop.root()) / "outside";
    for (const char* folder : {"plain", "sub"}) {
        fs::create_directories(work / folder);
    }
    fs::create_directories(outside);
    const std::string contents(kFileBytes, 'r');
    for (int i = 0; i < kEach; ++i) {
        const std::string name = "in-" + std::to_string(i) + ".bin";
        test::write_file(work / (i % 2 ? "sub" : "plain") / name, contents);
        test::write_file(outside / name, "SECRET");
    }
    fs::create_directory_symlink(outside, work / "swap");
    TestSite site;
    site.page("/chat", busy_page(work));
    Program program(desktop, kTestCopy);
    ASSERT_EQ(site.wait_report("ready", 60s), Json("/a/b")) << program.error_output();

    Swapper swapper(work / "sub", work / "swap");
    ASSERT_TRUE(swapper.running());
    site.page("/go", "");
    auto all = site.wait_report("all", 110s);
    swapper.stop();
    ASSERT_TRUE(all) << "not every call answered\n" << program.error_output();

    int written = 0;
    int read = 0;
    for (const Json& call : all->at("calls")) {
        std::cout << call.at("kind").get<std::string>() << " "
                  << static_cast<int>(call.at("ms").get<double>()) << " ms: "
                  << (call.contains("error") ? call.at("error").get<std::string>() : "ok") << "\n";
        if (call.contains("error")) {
            const std::string error = call.at("error");
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find("gave no answer"), std::string::npos) << error;
            EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
            continue;
        }
        if (call.at("kind") == "read") {
            EXPECT_EQ(call.at("size"), kFileBytes);
            ++read;
        } else {
            ++written;
        }
    }
    // The calls beside the swapped folder have nothing in their way.
    EXPECT_GE(written, kEach / 2);
    EXPECT_GE(read, kEach / 2);
    double slowest = 0;
    for (const Json& call : all->at("small")) {
        EXPECT_EQ(call.value("ok", false), true) << call;
        slowest = std::max(slowest, call.at("ms").get<double>());
    }
    EXPECT_FALSE(all->at("small").empty());
    std::cout << all->at("small").size() << " small calls meanwhile, the slowest "
              << static_cast<int>(slowest) << " ms\n";
    int outside_entries = 0;
    for (const fs::path& entry : fs::directory_iterator(outside)) {
        EXPECT_EQ(test::read_file(entry), "SECRET") << entry;
        ++outside_entries;
    }
    EXPECT_EQ(outside_entries, kEach) << "a write reached the outside folder";
}

}  // namespace
}  // namespace orvanel::e2e
