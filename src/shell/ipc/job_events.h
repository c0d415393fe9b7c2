// The events of the long atelier jobs, for the page that started them. The page asks for them
// with the events call (the page script's `__ovIpc.listen` makes it), naming the newest event
// it has had; the program answers at once with what came after it, or keeps the ask until
// something does. Each asker keeps its own place, so two askers of one page (the page script and
// a frame of the site, say) both get every event and never wake each other. One channel per
// window. No GUI header.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "atelier/atelier.h"
#include "base/json.h"
#include "shell/ipc/types.h"

namespace orvanel::shell {

// The call a page makes to wait for its events; it takes no arguments.
inline constexpr std::string_view kEventsCommand = "ipc:events";

// The argument of a followed call by which the page numbers it (the page script's `onEvent`):
// every event of the job it starts carries that number, so the page tells apart two jobs with
// the same subject. A positive integer; anything else is no number.
inline constexpr std::string_view kCallArgument = "call";
std::optional<std::uint64_t> call_number(const Json& args);

// Whether the jobs of `command` are followed (its row in atelier.h says so). A page may have the
// events of the commands it may call, and may make the events call when it may call at least
// one of them.
bool is_followed_command(std::string_view command);

// The followed commands, in the atelier's order.
std::vector<std::string_view> followed_commands();

// What a page that asks holds at most; beyond it the oldest events go. Progress of one job
// never takes more than one place: a newer count replaces the one still waiting.
inline constexpr std::size_t kMaxWaitingEvents = 256;

// Asks kept waiting at once for one page; one more is refused rather than answered empty, which
// would only make its asker ask again at once.
inline constexpr std::size_t kMaxWaitingAsks = 8;

// An event names its request's subject (an address can be megabytes long) by its first
// characters only, so what waits stays small.
inline constexpr std::size_t kMaxSubjectCharacters = 300;

// Lives on the main thread: each member checks it is called there (assert_main_thread), except
// the sinks `follow` gives, which any thread may call.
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
    // business. Drops what waits, and answers the waiting asks with no events.
    void new_page();

    // The sink for one job that a call of `command` from page number `page` starts. It may be
    // called on any thread; what it is told reaches the channel on the main thread, and is kept
    // only while that page is shown. Progress is passed on as the main thread has time for it:
    // counts that arrive faster are merged into the newest. `call`, the page's number for the
    // call, rides along in every event when given.
    atelier::JobProgress follow(std::string command, std::uint64_t page,
                                std::optional<std::uint64_t> call = std::nullopt);

    // Page number `page` asks for the events after number `after`: answered at
    // once with those it may have, or kept until one comes. The answer is {events, next}, where
    // `next` is what the asker names next time. The ask of a page no longer shown is answered
    // with no events; one beyond kMaxWaitingAsks is refused.
    void ask(std::uint64_t page, std::uint64_t after, MayCall may_call, IpcRespond respond);

    // The events waiting for the next ask (for tests).
    std::size_t waiting() const { return queue_.size(); }

  private:
    JobEvents() = default;

    struct Waiting {
        std::uint64_t job = 0;
        bool progress = false;
        std::uint64_t number = 0;  // a replaced count takes a new number
        Json event;
    };
    struct Ask {
        std::uint64_t after = 0;
        MayCall may_call;
        IpcRespond respond;
    };

    void add(std::uint64_t page, std::uint64_t job, bool progress, Json event);
    // Answers `ask` when something after its place is for it; false when it must wait.
    bool answered(Ask& ask) const;
    Json answer(std::uint64_t after, Json events) const;

    std::uint64_t page_ = 0;        // counts the documents shown
    std::uint64_t next_job_ = 1;    // numbers the jobs of this window
    std::uint64_t last_event_ = 0;  // numbers the events of this window
    std::deque<Waiting> queue_;
    std::vector<Ask> asks_;
};

}  // namespace orvanel::shell
