// The events of the long atelier jobs, for the page that started them. The page asks for them
// with the events call (the page script's `__ovIpc.listen` makes it); the program answers at
// once with what happened since the last ask, or keeps the ask until something happens. One
// channel per window. No GUI header.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "atelier/atelier.h"
#include "base/json.h"
#include "shell/ipc/types.h"

namespace orvanel::shell {

// The call a page makes to wait for its events; it takes no arguments.
inline constexpr std::string_view kEventsCommand = "ipc:events";

// The commands whose jobs are followed. A page may have the events of the commands it may call,
// and may make the events call when it may call at least one of them.
inline constexpr std::array<std::string_view, 5> kFollowedCommands = {
    "atelier_install", "atelier_open", "atelier_convert", "atelier_download", "atelier_relay"};

// The argument of a followed call by which the page numbers it (the page script's `onEvent`):
// every event of the job it starts carries that number, so the page tells apart two jobs with
// the same subject. A positive integer; anything else is no number.
inline constexpr std::string_view kCallArgument = "call";
std::optional<std::uint64_t> call_number(const Json& args);

bool is_followed_command(std::string_view command);

// What a page that asks holds at most; beyond it the oldest events go. Progress of one job
// never takes more than one place: a newer count replaces the one still waiting.
inline constexpr std::size_t kMaxWaitingEvents = 256;

class JobEvents : public std::enable_shared_from_this<JobEvents> {
  public:
    // Whether the asking page may call `command` (and so have its events).
    using MayCall = std::function<bool(std::string_view command)>;

    static std::shared_ptr<JobEvents> create();

    ~JobEvents();
    JobEvents(const JobEvents&) = delete;
    JobEvents& operator=(const JobEvents&) = delete;

    // Numbers the documents the window showed; a call records the number of the page it was
    // checked against, so that a job it starts belongs to that page even when another one has
    // come by the time the job starts.
    std::uint64_t page() const { return page_; }

    // A new document in the window: the events of the jobs the old one started are not its
    // business. Drops what waits, and answers a waiting ask with no events.
    void new_page();

    // The sink for one job that a call of `command` from page number `page` starts. It may be
    // called on any thread; what it is told reaches the channel on the main thread, and is kept
    // only while that page is shown. Progress is passed on as the main thread has time for it:
    // counts that arrive faster are merged into the newest. `call`, the page's number for the
    // call, rides along in every event when given.
    atelier::JobProgress follow(std::string command, std::uint64_t page,
                                std::optional<std::uint64_t> call = std::nullopt);

    // Page number `page` asks (main thread): answered at once with the waiting events it may
    // have, or kept until the next one. An earlier ask still kept is answered with no events,
    // and so is the ask of a page no longer shown.
    void ask(std::uint64_t page, MayCall may_call, IpcRespond respond);

    // The events waiting for the next ask (for tests).
    std::size_t waiting() const { return queue_.size(); }

  private:
    JobEvents() = default;

    struct Waiting {
        std::uint64_t job = 0;
        bool progress = false;
        Json event;
    };
    struct Ask {
        MayCall may_call;
        IpcRespond respond;
    };

    void add(std::uint64_t page, std::uint64_t job, bool progress, Json event);
    void answer_ask();

    std::uint64_t page_ = 0;      // counts the documents shown
    std::uint64_t next_job_ = 1;  // numbers the jobs of this window
    std::deque<Waiting> queue_;
    std::optional<Ask> ask_;
};

}  // namespace orvanel::shell
