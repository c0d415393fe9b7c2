#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "update/update.h"

namespace orvanel::update {

namespace {

// True when the whole wait passed, false when a stop was asked for.
bool wait(std::chrono::milliseconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

void report_to_stderr(const std::string& error) {
    const std::string line = "update check: " + error + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void update_loop(const UpdateChannel& channel, const UpdateHost& host, LoopTimes times,
                 std::stop_token stop) {
    std::optional<std::string> postponed_version;
    if (!wait(times.first_wait, stop))
        return;
    do {
        if (auto checked = check_for_update(channel, host, postponed_version); !checked) {
            host.report(checked.error());
        }
    } while (wait(times.interval, stop));
}

void start_update_thread(UpdateChannel channel, UpdateHost host) {
    std::thread([channel = std::move(channel), host = std::move(host)] {
        update_loop(channel, host);
    }).detach();
}

}  // namespace orvanel::update
