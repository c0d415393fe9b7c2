// Downloads over loopback: the download job against `curl -o` of the same address in the same
// run (throughput of a 100 MiB body), and the job's peak resident memory growth for small and
// large bodies, measured in a fresh process each time.
//
//   bench_download                        runs the benchmarks
//   bench_download --rss-probe URL DIR    (internal) one download, prints the peak growth in KiB
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "atelier/download.h"
#include "base/json.h"

extern char** environ;

namespace {

constexpr std::size_t kBodySize = 100u << 20;

// Answers every connection with a body of the size its path names ("/bytes/N"), written in
// large slices so that the server is never what limits the client.
class BodyServer {
  public:
    BodyServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url(std::size_t size) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/bytes/" + std::to_string(size);
    }

  private:
    void serve() {
        const std::vector<char> slice(1 << 20, 'x');
        while (!stopping_) {
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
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

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ = false;
    std::thread thread_;
};

BodyServer& server() {
    static BodyServer instance;
    return instance;
}

std::filesystem::path scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ov-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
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

void BM_CurlCommand(benchmark::State& state) {
    const std::string url = server().url(kBodySize);
    const std::string target = (scratch_folder() / "curl.bin").string();
    for (auto _ : state) {
        if (run({"curl", "-s", "-o", target, url}).empty() && !std::filesystem::exists(target)) {
            state.SkipWithError("curl failed");
            break;
        }
        state.PauseTiming();
        empty_folder();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

void BM_DownloadJob(benchmark::State& state) {
    const std::string url = server().url(kBodySize);
    for (auto _ : state) {
        const std::string answer = download(url, scratch_folder());
        if (answer.find("\"ok\":true") == std::string::npos) {
            state.SkipWithError(answer.c_str());
            break;
        }
        state.PauseTiming();
        empty_folder();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}

// One fresh process per body size: a first small download sets up the client library, then the
// growth of the peak resident set over the measured download is reported.
void BM_PeakRssGrowth(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    double growth_kib = 0;
    for (auto _ : state) {
        const std::string output = run({"/proc/self/exe", "--rss-probe", server().url(size),
                                        scratch_folder().string(), server().url(1024)});
        if (output.empty()) {
            state.SkipWithError("probe failed");
            break;
        }
        growth_kib = std::stod(output);
        empty_folder();
    }
    state.counters["peak_rss_growth_KiB"] = growth_kib;
    state.counters["body_MiB"] = static_cast<double>(size) / (1 << 20);
}

long peak_rss_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int rss_probe(const std::string& url, const std::string& folder, const std::string& warm_up) {
    if (download(warm_up, folder).find("\"ok\":true") == std::string::npos)
        return 1;
    const long before = peak_rss_kib();
    if (download(url, folder).find("\"ok\":true") == std::string::npos)
        return 1;
    std::printf("%ld\n", peak_rss_kib() - before);
    return 0;
}

BENCHMARK(BM_CurlCommand)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", median);
BENCHMARK(BM_DownloadJob)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("median", median);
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
    std::filesystem::remove_all(scratch_folder());
    return 0;
}
