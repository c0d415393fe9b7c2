// Downloads over loopback: the download job against `curl -o` of the same address in the same
// run (throughput of a 100 MiB body), and the job's peak resident memory growth for small and
// large bodies, measured in a fresh process each time.
//
//   bench_download                        runs the benchmarks
//   bench_download --rss-probe URL DIR    (internal) one download, prints the peak growth in KiB
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "atelier/jobs/download.h"
#include "base/json.h"
#include "support/loopback.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

constexpr std::size_t kBodySize = 100u << 20;

// Answers every connection with a body of the size its path names ("/bytes/N"), written in
// large slices so that the server is never what limits the client.
class BodyServer {
  public:
    BodyServer() : listener_(16) {
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer() {
        stopping_ = true;
        ::shutdown(listener_.descriptor(), SHUT_RDWR);
        thread_.join();
    }
    std::string url(std::size_t size) const {
        return listener_.url("/bytes/" + std::to_string(size));
    }

  private:
    void serve() {
        const std::vector<char> slice(1 << 20, 'x');
        while (!stopping_) {
            const int connection =
                ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
            const std::size_t at = head.find("/bytes/");
            std::size_t left = at == std::string::npos ? 0 : std::stoull(head.substr(at + 7));
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                "Content-Length: " +
                std::to_string(left) + "\r\nConnection: close\r\n\r\n";
            bool open = ::write(connection, answer.data(), answer.size()) > 0;
            while (open && left > 0) {
                const ssize_t sent =
                    ::write(connection, slice.data(), std::min(left, slice.size()));
                open = sent > 0;
                if (open)
                    left -= static_cast<std::size_t>(sent);
            }
            ::close(connection);
        }
    }

    orvanel::test::LoopbackSocket listener_;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

BodyServer& server() {
    static BodyServer instance;
    return instance;
}

const std::filesystem::path& scratch_folder() {
    static const orvanel::test::TempDir folder;
    return folder.path();
}

void empty_folder() {
    for (const auto& entry : std::filesystem::directory_iterator(scratch_folder()))
        std::filesystem::remove(entry.path());
}

std::string download(const std::string& url, const std::filesystem::path& folder) {
    const orvanel::Json request = {{"dir", folder.string()}, {"url", url}};
    return orvanel::atelier::download_job(
        orvanel::to_json_text(request), [](const std::filesystem::path&) { return true; },
        orvanel::atelier::kDownloadWait);
}

// Runs a program to its end and gives its standard output.
std::string run(std::vector<std::string> arguments) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? output : std::string();
}

double median(const std::vector<double>& values) {
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration fetches the same 100 MiB once with curl and once through the job, in
// alternating order, so that both meet the same machine load; the ratio is of the medians.
void BM_JobAgainstCurl(benchmark::State& state) {
    const std::string url = server().url(kBodySize);
    const std::string curl_target = (scratch_folder() / "curl.bin").string();
    std::vector<double> curl_seconds;
    std::vector<double> job_seconds;
    const auto time_curl = [&] {
        const auto start = std::chrono::steady_clock::now();
        run({"curl", "-s", "-o", curl_target, url});
        curl_seconds.push_back(seconds_since(start));
        return std::filesystem::file_size(curl_target) == kBodySize;
    };
    const auto time_job = [&] {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = download(url, scratch_folder());
        job_seconds.push_back(seconds_since(start));
        return answer.find("\"ok\":true") != std::string::npos;
    };
    bool curl_first = true;
    for (auto _ : state) {
        const bool ok = curl_first ? time_curl() && time_job() : time_job() && time_curl();
        empty_folder();
        if (!ok) {
            state.SkipWithError("a download failed");
            return;
        }
        curl_first = !curl_first;
    }
    const double mib = static_cast<double>(kBodySize) / (1 << 20);
    state.counters["curl_MiB/s"] = mib / median(curl_seconds);
    state.counters["job_MiB/s"] = mib / median(job_seconds);
    state.counters["job/curl"] = median(curl_seconds) / median(job_seconds);
}

// One fresh process per body size: a 1 KiB download first sets up the client library and
// its buffers ("setup"), then the growth of the peak resident set over the download of the
// measured size is reported ("growth").
void BM_PeakRssGrowth(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    long setup_kib = 0;
    long growth_kib = 0;
    for (auto _ : state) {
        const std::string output = run({"/proc/self/exe", "--rss-probe", server().url(size),
                                        scratch_folder().string(), server().url(1024)});
        empty_folder();
        if (std::sscanf(output.c_str(), "%ld %ld", &setup_kib, &growth_kib) != 2) {
            state.SkipWithError("probe failed");
            return;
        }
    }
    state.counters["body_MiB"] = static_cast<double>(size) / (1 << 20);
    state.counters["setup_KiB"] = static_cast<double>(setup_kib);
    state.counters["growth_KiB"] = static_cast<double>(growth_kib);
}

// VmHWM rather than getrusage: a spawned child's ru_maxrss starts from its parent's peak.
long peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return -1;
}

bool stored(const std::string& url, const std::string& folder) {
    return download(url, folder).find("\"ok\":true") != std::string::npos;
}

int rss_probe(const std::string& url, const std::string& folder, const std::string& small_url) {
    const long start = peak_rss_kib();
    if (!stored(small_url, folder))
        return 1;
    const long set_up = peak_rss_kib();
    if (!stored(url, folder))
        return 1;
    std::printf("%ld %ld\n", set_up - start, peak_rss_kib() - set_up);
    return 0;
}

BENCHMARK(BM_JobAgainstCurl)->Iterations(15)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakRssGrowth)
    ->Arg(1 << 20)
    ->Arg(kBodySize)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--rss-probe") == 0)
        return rss_probe(argv[2], argv[3], argv[4]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
