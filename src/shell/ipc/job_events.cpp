#include "shell/ipc/job_events.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

using Phase = atelier::JobEvent::Phase;

Json describe(const std::string& command, std::uint64_t job, std::optional<std::uint64_t> call,
              const atelier::JobEvent& told) {
    Json event = {{"command", command},
                  {"job", job},
                  {"kind", std::string(told.kind)},
                  {"subject", std::string(told.subject)}};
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
    if (found == args.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    const auto number = found->get<std::uint64_t>();
    return number > 0 && number <= kLargest ? std::optional(number) : std::nullopt;
}

bool is_followed_command(std::string_view command) {
    return std::find(kFollowedCommands.begin(), kFollowedCommands.end(), command) !=
           kFollowedCommands.end();
}

std::shared_ptr<JobEvents> JobEvents::create() {
    return std::shared_ptr<JobEvents>(new JobEvents());
}

JobEvents::~JobEvents() {
    if (ask_) {
        ask_->respond(IpcReply::json(Json::array()));
    }
}

void JobEvents::new_page() {
    ++page_;
    queue_.clear();
    if (ask_) {
        ask_->respond(IpcReply::json(Json::array()));
        ask_.reset();
    }
}

atelier::JobProgress JobEvents::follow(std::string command, std::uint64_t page,
                                       std::optional<std::uint64_t> call) {
    auto job = std::make_shared<FollowedJob>();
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
        std::lock_guard lock(job->mutex);
        const bool on_its_way = job->progress.has_value();
        job->progress = std::move(event);
        if (on_its_way) {
            return;
        }
        post_to_main([job, hand_over] {
            Json newest;
            {
                std::lock_guard lock(job->mutex);
                newest = std::move(*job->progress);
                job->progress.reset();
            }
            hand_over(std::move(newest), true);
        });
    };
}

void JobEvents::ask(std::uint64_t page, MayCall may_call, IpcRespond respond) {
    if (ask_) {
        ask_->respond(IpcReply::json(Json::array()));
        ask_.reset();
    }
    if (page != page_) {
        respond(IpcReply::json(Json::array()));
        return;
    }
    ask_ = Ask{std::move(may_call), std::move(respond)};
    answer_ask();
}

void JobEvents::add(std::uint64_t page, std::uint64_t job, bool progress, Json event) {
    if (page != page_) {
        return;
    }
    auto same = std::find_if(queue_.begin(), queue_.end(), [&](const Waiting& waiting) {
        return progress && waiting.progress && waiting.job == job;
    });
    if (same != queue_.end()) {
        same->event = std::move(event);
    } else {
        queue_.push_back({job, progress, std::move(event)});
        if (queue_.size() > kMaxWaitingEvents) {
            queue_.pop_front();
        }
    }
    answer_ask();
}

// Hands what waits to the kept ask; events of commands the page may not call are dropped. An
// ask that would get nothing stays kept.
void JobEvents::answer_ask() {
    if (!ask_ || queue_.empty()) {
        return;
    }
    Json events = Json::array();
    for (Waiting& waiting : queue_) {
        if (ask_->may_call(waiting.event["command"].get<std::string>())) {
            events.push_back(std::move(waiting.event));
        }
    }
    queue_.clear();
    if (events.empty()) {
        return;
    }
    ask_->respond(IpcReply::json(events));
    ask_.reset();
}

}  // namespace orvanel::shell
