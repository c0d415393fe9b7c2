// Part files of downloads from a terminal, several orvanel-atelier processes at once: what a
// download killed mid-way left goes when the next download starts in that folder, and the part
// file of a download still running in another process is never touched.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "atelier/jobs/part_file.h"
#include "base/json.h"
#include "support/httplib_server.h"
#include "support/records.h"
#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

const fs::path kProgram = fs::path(OV_BINARY_DIR) / "orvanel-atelier";
constexpr std::size_t kHalf = 256 * 1024;

char body_byte(std::size_t index) {
    return static_cast<char>('a' + index % 26);
}

std::string body_bytes(std::size_t from, std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = body_byte(from + i);
    return bytes;
}

// "/held/<name>" sends half of its 2 × kHalf bytes, then holds the rest until released;
// "/small" answers at once.
class HeldServer {
  public:
    HeldServer()
        : server_([this](httplib::Server& server) {
              server.Get(R"(/held/(\w+))", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_header("Content-Length", std::to_string(2 * kHalf));
                  res.set_content_provider(
                      2 * kHalf, "application/octet-stream",
                      [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                          if (offset >= kHalf && !wait_released())
                              return false;
                          const std::string piece = body_bytes(offset, kHalf);
                          return sink.write(piece.data(), piece.size());
                      });
              });
              server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("small", "text/plain");
              });
          }) {}
    ~HeldServer() { release(); }

    std::string url(const std::string& path) const { return server_.url(path); }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    bool wait_released() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 60s, [this] { return released_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    test::HttplibServer server_;
};

// One orvanel-atelier run in the background, its answer in a file.
class AtelierRun {
  public:
    AtelierRun(const fs::path& folder, const std::string& url, const fs::path& answer)
        : answer_(answer) {
        const std::string request = to_json_text(Json{{"dir", folder.string()}, {"url", url}});
        std::vector<std::string> arguments = {kProgram.string(), "--allow", folder.string(),
                                              "atelier_download", request};
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AtelierRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }

    void kill_now() {
        ::kill(pid_, SIGKILL);
        EXPECT_EQ(wait(), 128 + SIGKILL);
    }
    // The answer, once the run ended by itself.
    std::optional<Json> answer() {
        if (wait() != 0)
            return std::nullopt;
        return Json::parse(test::read_file(answer_), nullptr, false);
    }

  private:
    int wait() {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    }

    fs::path answer_;
    pid_t pid_ = -1;
};

std::vector<std::string> part_files(const fs::path& folder) {
    std::vector<std::string> parts;
    for (const std::string& name : test::folder_names(folder))
        if (is_part_file_name(name))
            parts.push_back(name);
    return parts;
}

// Waits for a part file that is not among `known` and has reached half its body.
std::optional<std::string> wait_new_part(const fs::path& folder,
                                         const std::vector<std::string>& known) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : part_files(folder)) {
            std::error_code error;
            if (std::find(known.begin(), known.end(), name) == known.end() &&
                fs::file_size(folder / name, error) >= kHalf && !error)
                return name;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

TEST(PartFilesFromATerminal, ALeftoverGoesAndARunningDownloadElsewhereCompletesWhole) {
    const test::TempDir scratch;
    const fs::path folder = scratch / "picked";
    fs::create_directory(folder);
    HeldServer server;

    // A download killed with SIGKILL half-way leaves its part file behind.
    AtelierRun killed(folder, server.url("/held/killed"), scratch / "killed.json");
    const auto left = wait_new_part(folder, {});
    ASSERT_TRUE(left) << "the first download never wrote half its body";
    killed.kill_now();
    ASSERT_THAT(part_files(folder), ElementsAre(*left));

    // The next download in that folder, in another process, removes it as it starts.
    AtelierRun running(folder, server.url("/held/running"), scratch / "running.json");
    const auto held = wait_new_part(folder, {*left});
    ASSERT_TRUE(held) << "the second download never wrote half its body";
    EXPECT_THAT(part_files(folder), ElementsAre(*held)) << "the leftover stayed";

    // A third download starts and ends while the second still runs: the second's part file stays.
    AtelierRun small(folder, server.url("/small"), scratch / "small.json");
    const auto small_answer = small.answer();
    ASSERT_TRUE(small_answer);
    EXPECT_EQ(small_answer->value("ok", false), true) << *small_answer;
    EXPECT_THAT(test::folder_names(folder), UnorderedElementsAre(*held, "small.txt"));

    // The second download then completes whole.
    server.release();
    const auto answer = running.answer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value("ok", false), true) << *answer;
    EXPECT_EQ(answer->value("size", 0u), 2 * kHalf) << *answer;
    const std::string name = answer->value("name", "");
    EXPECT_EQ(test::read_file(folder / name), body_bytes(0, 2 * kHalf));
    EXPECT_THAT(part_files(folder), testing::IsEmpty());
}

}  // namespace
}  // namespace orvanel::atelier
