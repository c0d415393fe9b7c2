/*
 * Drives a JobEvents channel from both ends: follow gives a sink through which a job tells its
 * phases, and ask hands the events to a page. What a sink tells reaches the askers through the
 * main loop, so the tests call run_posted before they look at the answers. An asker sends back the
 * "next" number of its last answer, which lets several askers read the same events without taking
 * them from one another. An ask with nothing new to read is kept until an event, a change of page
 * or the end of the channel answers it.
 */
#include "shell/ipc/job_events.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "unit/shell/main_loop.h"

namespace orvanel::shell {
namespace {

using Phase = atelier::JobEvent::Phase;

// Builds one event with the same kind throughout. The total is left unknown, which the page sees
// as null in a progress event, and ok is true in every phase though the page reads it at the end.
atelier::JobEvent told(Phase phase, std::uint64_t received = 0,
                       std::string_view subject = "http://x/a") {
    return {.phase = phase,
            .kind = "download",
            .subject = subject,
            .received = received,
            .total = std::nullopt,
            .ok = true};
}

// The events one asker got to each of its asks, and where it stands.
struct Asker {
    std::vector<Json> answers;
    // The position the next ask reads from. It starts at 0, so a first ask gets whatever is still
    // waiting.
    std::uint64_t after = 0;
    // The callback holds a pointer to this asker, so the asker must outlive any ask the channel
    // keeps. That is why the tests declare askers before the channel: locals are destroyed in
    // reverse order, and the channel answers its kept asks when it goes.
    IpcRespond respond() {
        return [this](IpcReply reply) {
            // A refusal carries plain text instead of JSON. A failed ASSERT returns from the
            // callback here, before the parse could throw.
            ASSERT_TRUE(reply.ok()) << reply.body;
            Json answer = Json::parse(reply.body);
            after = answer["next"].get<std::uint64_t>();
            answers.push_back(answer["events"]);
        };
    }
    void ask(
        JobEvents& channel, std::optional<std::uint64_t> page = std::nullopt,
        const JobEvents::MayCall& may_call = [](std::string_view) { return true; }) {
        // The position is read at the moment of asking, so two asks made before an answer arrives
        // start from the same place.
        channel.ask(page.value_or(channel.page()), after, may_call, respond());
    }
};

// Reduces an answer to its phase names, for the tests where just the order and number of events
// matter.
std::vector<std::string> phases(const Json& answer) {
    std::vector<std::string> result;
    for (const Json& event : answer) {
        result.push_back(event["phase"].get<std::string>());
    }
    return result;
}

TEST(JobEvents, AKeptAskGetsTheFirstEventAndTheNextAskWhatCameMeanwhile) {
    Asker page;
    auto channel = JobEvents::create();
    // Nothing has happened yet, so this ask is kept, and the started event below answers it.
    page.ask(*channel);
    auto sink = channel->follow("atelier_download", channel->page());
    sink(told(Phase::started));
    run_posted();
    ASSERT_EQ(page.answers.size(), 1u);
    // The whole event is compared, so this also shows that a started event has no "received",
    // "total" or "ok". The first job followed on a channel is number 1.
    EXPECT_EQ(page.answers[0],
              Json::parse(R"([{"command":"atelier_download","job":1,"kind":"download",)"
                          R"("phase":"started","subject":"http://x/a"}])"));

    // The kept ask was used up by the started event, because an ask gets one answer. These two
    // events wait until the page asks again and then arrive together, in order.
    sink(told(Phase::progress, 10));
    sink(told(Phase::ended));
    run_posted();
    EXPECT_EQ(page.answers.size(), 1u) << "answered without an ask";
    page.ask(*channel);
    ASSERT_EQ(page.answers.size(), 2u);
    EXPECT_EQ(phases(page.answers[1]), (std::vector<std::string>{"progress", "ended"}));
    EXPECT_EQ(page.answers[1][0]["received"], 10);
    EXPECT_EQ(page.answers[1][0]["total"], nullptr);
    EXPECT_EQ(page.answers[1][1]["ok"], true);
}

// Counts that come faster than the main thread takes them are merged into the newest, also
// when they come from another thread; the order of a job's events stays.
TEST(JobEvents, ProgressIsMergedIntoTheNewestCount) {
    auto channel = JobEvents::create();
    auto sink = channel->follow("atelier_download", channel->page());
    // The worker is joined before the main loop runs, so all 1002 events are told before the first
    // is taken. The 1000 counts then become one progress event with the last count, 1000, between
    // the start and the end.
    std::thread worker([&] {
        sink(told(Phase::started));
        for (std::uint64_t received = 1; received <= 1000; ++received) {
            sink(told(Phase::progress, received));
        }
        sink(told(Phase::ended));
    });
    worker.join();
    run_posted();
    Asker page;
    page.ask(*channel);
    ASSERT_EQ(page.answers.size(), 1u);
    EXPECT_EQ(phases(page.answers[0]), (std::vector<std::string>{"started", "progress", "ended"}));
    EXPECT_EQ(page.answers[0][1]["received"], 1000);
}

TEST(JobEvents, ANewPageHearsNothingOfTheOldPagesJobs) {
    Asker old_page;
    Asker new_page;  // both outlive the channel, which answers a kept ask when it goes
    auto channel = JobEvents::create();
    const std::uint64_t old_number = channel->page();
    // The page number given to follow ties the job to that page for good; a later change of page
    // does not move it.
    auto before = channel->follow("atelier_convert", old_number);
    before(told(Phase::started));
    run_posted();
    old_page.ask(*channel, old_number);
    old_page.ask(*channel, old_number);  // kept, as everything was had
    // Told but not yet taken when the page changes below, so it reaches neither page. The kept ask
    // is answered with an empty list instead.
    before(told(Phase::progress, 5));

    channel->new_page();
    run_posted();
    ASSERT_EQ(old_page.answers.size(), 2u);
    EXPECT_EQ(old_page.answers[1], Json::array()) << "the kept ask of the old page is let go";

    // A job the old page's call started after the new page came still belongs to the old one.
    auto late = channel->follow("atelier_install", old_number);
    late(told(Phase::started));
    before(told(Phase::ended));
    run_posted();
    // Neither the late job's start nor the old job's end is stored, as both belong to a page
    // number that has passed.
    EXPECT_EQ(channel->waiting(), 0u);
    // An ask with an old number is answered at once with an empty list. The next one uses the
    // current number and is kept, so the count of answers stays at 1.
    new_page.ask(*channel, old_number);
    EXPECT_EQ(new_page.answers, std::vector<Json>{Json::array()}) << "an ask of a page gone";
    new_page.ask(*channel);
    EXPECT_EQ(new_page.answers.size(), 1u);
}

TEST(JobEvents, APageGetsOnlyTheEventsOfCommandsItMayCall) {
    auto channel = JobEvents::create();
    auto install = channel->follow("atelier_install", channel->page());
    auto download = channel->follow("atelier_download", channel->page());
    install(told(Phase::started));
    download(told(Phase::started));
    run_posted();
    Asker page;
    // The filter is asked with the name of the command that started the job. It leaves out events
    // without renumbering jobs: install was followed first and is job 1, so the download that
    // remains still says 2.
    page.ask(*channel, std::nullopt,
             [](std::string_view command) { return command == "atelier_download"; });
    ASSERT_EQ(page.answers.size(), 1u);
    ASSERT_EQ(page.answers[0].size(), 1u);
    EXPECT_EQ(page.answers[0][0]["command"], "atelier_download");
    EXPECT_EQ(page.answers[0][0]["job"], 2);
}

TEST(JobEvents, AtMostTheLimitWaitsAndTheOldestGo) {
    auto channel = JobEvents::create();
    for (std::size_t i = 0; i < kMaxWaitingEvents + 10; ++i) {
        // Each round follows a new job, so nothing is merged. With ten more events than fit, jobs
        // 1 to 10 are dropped and the first one left is job 11.
        channel->follow("atelier_download", channel->page())(told(Phase::started));
    }
    run_posted();
    EXPECT_EQ(channel->waiting(), kMaxWaitingEvents);
    Asker page;
    page.ask(*channel);
    ASSERT_EQ(page.answers.size(), 1u);
    EXPECT_EQ(page.answers[0].front()["job"], 11);
}

// A sink outlives its window: what it tells later goes nowhere, and the kept ask is answered.
TEST(JobEvents, AJobOutlivingItsWindowTellsNobody) {
    Asker page;
    auto channel = JobEvents::create();
    auto sink = channel->follow("atelier_download", channel->page());
    page.ask(*channel);
    channel.reset();
    EXPECT_EQ(page.answers, std::vector<Json>{Json::array()});
    // The telling and the posted work both come after the channel is gone, so the sink must cope
    // with having no channel to deliver to.
    sink(told(Phase::ended));
    run_posted();
}

// Two askers of one page (the page script and a frame of the site): while nothing happens both
// wait and neither answers the other; each gets every event, none takes the other's share.
TEST(JobEvents, TwoAskersEachGetEveryEventAndWaitWhileNothingHappens) {
    Asker page;
    Asker frame;
    auto channel = JobEvents::create();
    auto sink = channel->follow("atelier_download", channel->page());
    page.ask(*channel);
    frame.ask(*channel);
    // No answer has moved the page's position, so its second ask starts from 0 like the first.
    // Both hear the same started event, which makes two answers for the page and one for the
    // frame.
    page.ask(*channel);
    run_posted();
    EXPECT_TRUE(page.answers.empty() && frame.answers.empty()) << "answered with nothing";

    sink(told(Phase::started));
    run_posted();
    ASSERT_EQ(page.answers.size(), 2u) << "each kept ask of the page hears the event";
    ASSERT_EQ(frame.answers.size(), 1u);
    EXPECT_EQ(phases(frame.answers[0]), std::vector<std::string>{"started"});
    EXPECT_EQ(page.answers[0], frame.answers[0]);

    page.ask(*channel);
    // The page has an ask waiting and the frame has none. The progress uses up the page's ask, so
    // the end waits for its next one, while the frame later gets both events in a single answer.
    sink(told(Phase::progress, 7));
    sink(told(Phase::ended));
    run_posted();
    frame.ask(*channel);  // late: what it missed still waits for it
    page.ask(*channel);
    ASSERT_EQ(frame.answers.size(), 2u);
    EXPECT_EQ(phases(frame.answers[1]), (std::vector<std::string>{"progress", "ended"}));
    ASSERT_EQ(page.answers.size(), 4u);
    EXPECT_EQ(phases(page.answers[2]), std::vector<std::string>{"progress"});
    EXPECT_EQ(phases(page.answers[3]), std::vector<std::string>{"ended"});
}

TEST(JobEvents, AnAskBeyondTheLimitIsRefused) {
    // The vector gets its full size at once, since the callbacks point into it and growing it
    // would move the askers. It stands before the channel so that it also outlives the kept asks.
    std::vector<Asker> askers(kMaxWaitingAsks);
    auto channel = JobEvents::create();
    for (Asker& asker : askers) {
        asker.ask(*channel);
    }
    std::optional<IpcReply> refused;
    // Asks without an Asker, whose callback expects success. The refusal comes straight away,
    // without a turn of the main loop, and leaves the eight kept asks waiting.
    channel->ask(
        channel->page(), 0, [](std::string_view) { return true; },
        [&](IpcReply reply) { refused = std::move(reply); });
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->ok());
    EXPECT_EQ(refused->body, "more than 8 calls wait for the events of this page");
    for (const Asker& asker : askers) {
        EXPECT_TRUE(asker.answers.empty());
    }
    channel.reset();  // the kept asks are let go, before their askers
}

// Subjects as long as a request allows would make each waiting event as large; an event keeps
// the first characters, whole (a character is never cut in two).
TEST(JobEvents, ASubjectIsCutToItsFirstCharacters) {
    const std::string long_address = "http://x/" + std::string(3 << 20, 'a');
    std::string wide;
    // One character over the limit, each two bytes long in UTF-8. The cut must count characters:
    // it keeps 2 * kMaxSubjectCharacters bytes, where a cut by bytes would keep half of that.
    for (std::size_t i = 0; i < kMaxSubjectCharacters + 1; ++i) {
        wide += "\xc3\xa9";  // é
    }
    // A subject of exactly the limit stays whole and gets no ellipsis; the mark appears just where
    // something was cut off.
    const std::string exact(kMaxSubjectCharacters, 'b');
    struct Case {
        std::string subject;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {long_address, long_address.substr(0, kMaxSubjectCharacters) + "\u2026"},
        {wide, wide.substr(0, 2 * kMaxSubjectCharacters) + "\u2026"},
        {exact, exact},
        {"short", "short"},
    };
    auto channel = JobEvents::create();
    for (const Case& c : cases) {
        // Each subject goes with a job of its own, so the events come back in the order of the
        // cases and can be compared by index.
        channel->follow("atelier_download", channel->page())(told(Phase::started, 0, c.subject));
    }
    run_posted();
    Asker page;
    page.ask(*channel);
    ASSERT_EQ(page.answers.size(), 1u);
    ASSERT_EQ(page.answers[0].size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(page.answers[0][i]["subject"], cases[i].expected) << i;
    }
}

TEST(JobEvents, TheEventsOfACallThePageNumberedCarryItsNumber) {
    Asker page;
    auto channel = JobEvents::create();
    // The third argument is the number the page gave its call, and it comes back as "call". The
    // job number is counted by the channel on its own, so call 7 is job 1 here.
    auto numbered = channel->follow("atelier_download", channel->page(), 7);
    auto plain = channel->follow("atelier_download", channel->page());
    numbered(told(Phase::started));
    plain(told(Phase::started));
    run_posted();
    page.ask(*channel);
    ASSERT_EQ(page.answers.size(), 1u);
    ASSERT_EQ(page.answers[0].size(), 2u);
    EXPECT_EQ(page.answers[0][0].value("call", 0), 7);
    EXPECT_EQ(page.answers[0][0]["job"], 1);
    // Without a call number the key is absent, not null.
    EXPECT_FALSE(page.answers[0][1].contains("call")) << page.answers[0][1];
    EXPECT_EQ(page.answers[0][1]["job"], 2);
}

// 9007199254740991 is 2^53 - 1, the largest integer up to which a JavaScript number holds every
// integer exactly. One more is refused, because 2^53 and 2^53 + 1 become the same number there.
// Zero, negative numbers, fractions and digits in a string count as no number at all, not as an
// error.
TEST(JobEvents, ACallNumberIsAPositiveIntegerThePageCanWriteExactly) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {R"({"request":"{}","call":3})", 3},
        {R"({"call":9007199254740991})", 9007199254740991},
        {R"({"call":9007199254740992})", std::nullopt},
        {R"({"call":0})", std::nullopt},
        {R"({"call":-1})", std::nullopt},
        {R"({"call":1.5})", std::nullopt},
        {R"({"call":"3"})", std::nullopt},
        {R"({"request":"{}"})", std::nullopt},
    };
    for (const auto& [args, number] : cases) {
        EXPECT_EQ(call_number(Json::parse(args)), number) << args;
    }
}

}  // namespace
}  // namespace orvanel::shell
