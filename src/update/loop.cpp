#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

#include "update/update.h"

namespace orvanel::update {

namespace {

// True when the whole wait passed, false when a stop was asked for.
bool wait(std::chrono::milliseconds duration, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// The length of the line break at the start of `text` (LF, CR, VT, FF, NEL, LS, PS), or 0.
std::size_t line_break_at(std::string_view text) {
    if (text.empty())
        return 0;
    if (text[0] == '\n' || text[0] == '\r' || text[0] == '\v' || text[0] == '\f')
        return 1;
    if (text.starts_with("\xC2\x85"))
        return 2;
    if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

// `text` as one line: each run of line breaks, with the blanks around it, becomes one space
// (none at either end), so a package manager's message of several lines stays on one.
std::string one_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    bool broken = false;
    while (!text.empty()) {
        if (const std::size_t length = line_break_at(text); length > 0) {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            broken = true;
            text.remove_prefix(length);
            continue;
        }
        if (broken && (text[0] == ' ' || text[0] == '\t')) {
            text.remove_prefix(1);
            continue;
        }
        if (broken && !line.empty())
            line += ' ';
        broken = false;
        line += text[0];
        text.remove_prefix(1);
    }
    return line;
}

}  // namespace

void report_to_stderr(const std::string& error) {
    const std::string line = "update check: " + one_line(error) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

void update_loop(const UpdateChannel& channel, const UpdateHost& host, LoopTimes times,
                 const std::stop_token& stop) {
    std::optional<std::string> postponed_version;
    if (!wait(times.first_wait, stop))
        return;
    do {
        if (auto checked = check_for_update(channel, host, postponed_version); !checked) {
            host.report(checked.error());
        }
    } while (wait(times.interval, stop));
}

void start_update_thread(UpdateChannel channel, UpdateHost host, LoopTimes times) {
    if (channel.copy.kind == PackageKind::unknown) {
        host.report(std::string(kBuiltFromSource));
        return;
    }
    std::thread([channel = std::move(channel), host = std::move(host), times] {
        update_loop(channel, host, times);
    }).detach();
}

}  // namespace orvanel::update
