/*
 * Turns what a job's worker reports into JSON events, queues them on the main thread and hands
 * them to the asks of the page shown. A report goes through the sink from follow, is posted to the
 * main thread and enters add, which numbers it and tries each waiting ask with answered. Events
 * stay queued after delivery, because other askers may still need them, until a newer count
 * replaces them, the queue overflows or a new page comes. The queue, asks and counters have no
 * lock and rely on the main thread.
 */
#include "shell/ipc/job_events.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/text.h"
#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

using Phase = atelier::JobEvent::Phase;

Json describe(const std::string& command, std::uint64_t job, std::optional<std::uint64_t> call,
              const atelier::JobEvent& told) {
    Json event = {{"command", command},
                  {"job", job},
                  {"kind", std::string(told.kind)},
                  {"subject", cut_text(told.subject, kMaxSubjectCharacters)}};
    if (call) {
        event["call"] = *call;
    }
    switch (told.phase) {
        case Phase::started:
            event["phase"] = "started";
            break;
        case Phase::progress:
            event["phase"] = "progress";
            event["received"] = told.received;
            event["total"] = told.total ? Json(*told.total) : Json(nullptr);
            break;
        case Phase::ended:
            event["phase"] = "ended";
            event["ok"] = told.ok;
            break;
    }
    return event;
}

// One followed job, shared by its sink on the worker and the work posted to the main thread.
struct FollowedJob {
    std::weak_ptr<JobEvents> channel;
    std::string command;
    std::uint64_t page = 0;
    std::uint64_t number = 0;
    std::optional<std::uint64_t> call;
    std::mutex mutex;
    std::optional<Json> progress;  // the newest count, while its hand-over is on its way
};

}  // namespace

std::optional<std::uint64_t> call_number(const Json& args) {
    // Numbers the page can write exactly: JavaScript's safe integers.
    constexpr std::uint64_t kLargest = (std::uint64_t{1} << 53) - 1;
    const auto found = args.find(std::string(kCallArgument));
    // So 0, -1, 1.5 and "7" all count as no number, and 9007199254740991 is the last one taken.
    if (found == args.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto number = found->get<std::uint64_t>();
    return number > 0 && number <= kLargest ? std::optional(number) : std::nullopt;
}

bool is_followed_command(std::string_view command) {
    const atelier::AtelierCommand* row = atelier::atelier_command(command);
    return row != nullptr && row->followed;
}

std::vector<std::string_view> followed_commands() {
    std::vector<std::string_view> names;
    for (const atelier::AtelierCommand& row : atelier::kAtelierCommands) {
        if (row.followed) {
            names.push_back(row.name);
        }
    }
    return names;
}

std::shared_ptr<JobEvents> JobEvents::create() {
    // The private constructor rules out make_shared, and follow needs a shared owner for
    // weak_from_this to give a live pointer.
    return std::shared_ptr<JobEvents>(new JobEvents());
}

JobEvents::~JobEvents() {
    for (Ask& ask : asks_) {
        ask.respond(IpcReply::json(answer(ask.after, Json::array())));
    }
}

void JobEvents::new_page() {
    assert_main_thread();
    ++page_;
    queue_.clear();
    // page_ is already raised and the list is taken out first, so a respond that asks again at
    // once meets an empty list, not the one being walked.
    for (Ask& ask : std::exchange(asks_, {})) {
        ask.respond(IpcReply::json(answer(ask.after, Json::array())));
    }
}

atelier::JobProgress JobEvents::follow(std::string command, std::uint64_t page,
                                       std::optional<std::uint64_t> call) {
    assert_main_thread();
    auto job = std::make_shared<FollowedJob>();
    // Weak, so a job that outlives its window does not keep the channel alive; its later events
    // are dropped when lock fails.
    job->channel = weak_from_this();
    job->command = std::move(command);
    job->page = page;
    job->number = next_job_++;
    job->call = call;
    auto hand_over = [job](Json event, bool progress) {
        if (auto channel = job->channel.lock()) {
            channel->add(job->page, job->number, progress, std::move(event));
        }
    };
    return [job, hand_over](const atelier::JobEvent& told) {
        Json event = describe(job->command, job->number, job->call, told);
        if (told.phase != Phase::progress) {
            post_to_main([hand_over, event = std::move(event)] { hand_over(event, false); });
            return;
        }
        // Counts 10, 20 and 30 told before the main thread runs cause one post: the first posts,
        // the others only replace the value, and the hand-over takes 30.
        std::lock_guard lock(job->mutex);
        const bool on_its_way = job->progress.has_value();
        job->progress = std::move(event);
        if (on_its_way) {
            return;
        }
        post_to_main([job, hand_over] {
            Json newest;
            {
                // Emptied under the lock so that the next count posts again; the lock ends before
                // hand_over, so the worker does not wait while asks are answered.
                std::lock_guard lock(job->mutex);
                newest = std::move(*job->progress);
                job->progress.reset();
            }
            hand_over(std::move(newest), true);
        });
    };
}

void JobEvents::ask(std::uint64_t page, std::uint64_t after, MayCall may_call, IpcRespond respond) {
    assert_main_thread();
    if (page != page_) {
        respond(IpcReply::json(answer(after, Json::array())));
        return;
    }
    Ask ask{after, std::move(may_call), std::move(respond)};
    // Tried before the limit, so with 8 asks waiting a ninth still gets events that are already
    // there and is refused only if it must wait.
    if (answered(ask)) {
        return;
    }
    if (asks_.size() >= kMaxWaitingAsks) {
        ask.respond(IpcReply::refused("more than " + std::to_string(kMaxWaitingAsks) +
                                      " calls wait for the events of this page"));
        return;
    }
    asks_.push_back(std::move(ask));
}

void JobEvents::add(std::uint64_t page, std::uint64_t job, bool progress, Json event) {
    assert_main_thread();
    if (page != page_) {
        return;
    }
    auto same = std::find_if(queue_.begin(), queue_.end(), [&](const Waiting& waiting) {
        return progress && waiting.progress && waiting.job == job;
    });
    if (same != queue_.end()) {
        // The new number carries the count to askers already past the old one: with event 5
        // replaced as 7, an ask after 6 gets it.
        same->number = ++last_event_;
        same->event = std::move(event);
    } else {
        queue_.push_back({job, progress, ++last_event_, std::move(event)});
        if (queue_.size() > kMaxWaitingEvents) {
            queue_.pop_front();
        }
    }
    std::erase_if(asks_, [this](Ask& ask) { return answered(ask); });
}

// The events after the ask's place, in the order they came, without those of commands the page
// may not call. An ask that would get nothing moves its place past them and stays.
bool JobEvents::answered(Ask& ask) const {
    Json events = Json::array();
    for (const Waiting& waiting : queue_) {
        if (waiting.number > ask.after &&
            ask.may_call(waiting.event["command"].get<std::string>())) {
            events.push_back(waiting.event);
        }
    }
    if (events.empty()) {
        // Events it may not have are thus checked once: an ask after 3 that is denied 4 and 5 goes
        // on waiting after 5.
        ask.after = std::max(ask.after, last_event_);
        return false;
    }
    ask.respond(IpcReply::json(answer(ask.after, std::move(events))));
    return true;
}

Json JobEvents::answer(std::uint64_t after, Json events) const {
    return {{"events", std::move(events)}, {"next", std::max(after, last_event_)}};
}

}  // namespace orvanel::shell
