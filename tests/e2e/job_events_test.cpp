// The events of the long jobs seen from pages: the site's page follows a download as its bytes
// arrive, and a frame of another origin asking for events is refused.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_pages.h"
#include "support/httplib_server.h"

namespace orvanel::e2e {
namespace {

constexpr std::size_t kPiece = 65536;
constexpr std::size_t kPieces = 3;

// The highest byte count the page has reported seeing.
std::uint64_t highest_count(const TestSite& site) {
    std::uint64_t highest = 0;
    for (const Json& event : site.reports("progress")) {
        highest = std::max<std::uint64_t>(highest, event.value("received", 0));
    }
    return highest;
}

// Serves one body of kPieces pieces; each piece after the first waits until the page has
// reported the bytes before it (and the first wait also for the frame's try), so the page must
// hear of the download while it runs.
class SlowServer {
  public:
    explicit SlowServer(const TestSite& site)
        : server_([&site](httplib::Server& server) {
              server.Get("/slow.bin",
                         [&site](const httplib::Request&, httplib::Response& response) {
                             response.set_content_provider(
                                 kPiece * kPieces, "application/octet-stream",
                                 [&site](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0 && !wait_until([&] {
                                             return highest_count(site) >= offset &&
                                                    !site.reports("frame").empty();
                                         })) {
                                         return false;
                                     }
                                     const std::string piece(kPiece, 'x');
                                     return sink.write(piece.data(), piece.size());
                                 });
                         });
          }) {}
    std::string url() const { return server_.url("/slow.bin"); }

  private:
    test::HttplibServer server_;
};

TEST(FollowedJobs, ThePageFollowsADownloadAndAFrameOfAnotherOriginHearsNothing) {
    ScratchDesktop desktop;
    const std::filesystem::path work = picked_folder(desktop, "work");
    TestSite site;
    SlowServer server(site);
    const Json request = {{"dir", work.string()}, {"url", server.url()}};
    site.page("/frame", std::string(kCallHelper) +
                            "window.addEventListener('message', () => "
                            "fetchIpc('frame', 'ipc:events', '{}'));");
    site.page("/chat",
              "const counts = [];"
              "window.__ovIpc.listen('atelier_download', (event) => {"
              "  report(event.phase, event);"
              "  if (event.phase !== 'progress') return;"
              "  counts.push(event.received);"
              "  if (counts.length === 1) frames[0].postMessage('now', '*');"
              "});"
              "window.addEventListener('load', () => window.__ovIpc.invoke('atelier_download', "
              "{request: " +
                  js(to_json_text(request)) +
                  "}).then((answer) => report('answer', {answer, counts: counts.slice()}),"
                  "        (error) => report('answer', {error: error.message})));",
              "<iframe src=\"" + std::string(kOtherOrigin) + "/frame\"></iframe>");
    Program program(desktop, kTestCopy);

    auto answer = site.wait_report("answer");
    ASSERT_TRUE(answer) << program.error_output();
    ASSERT_TRUE(answer->contains("answer")) << *answer;
    EXPECT_EQ(Json::parse((*answer)["answer"].get<std::string>())["size"], kPiece * kPieces);
    const Json& counts = (*answer)["counts"];
    ASSERT_GE(counts.size(), 2u) << "fewer than two counts before the answer: " << counts;
    for (std::size_t i = 1; i < counts.size(); ++i) {
        EXPECT_GT(counts[i].get<std::uint64_t>(), counts[i - 1].get<std::uint64_t>()) << counts;
    }

    auto started = site.wait_report("started");
    ASSERT_TRUE(started);
    EXPECT_EQ(*started, Json({{"command", "atelier_download"},
                              {"job", 1},
                              {"kind", "download"},
                              {"phase", "started"},
                              {"subject", server.url()}}));
    EXPECT_EQ(site.wait_report("progress")->value("total", 0u), kPiece * kPieces);
    auto ended = site.wait_report("ended");
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->value("ok", false), true) << *ended;

    auto frame = site.wait_report("frame");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->contains("failed")) << "the frame's request reached the program: " << *frame;
}

// A page that runs `calls` (a JavaScript array of [key, command, request]) one after the other,
// each with its own onEvent, and reports under each key the call's answer with the events its
// handler heard once the job ended.
std::string calls_with_their_events(const std::string& calls) {
    return "(async () => { for (const [key, command, request] of " + calls +
           ") {"
           "  const events = [];"
           "  let ended;"
           "  const done = new Promise((resolve) => { ended = resolve; });"
           "  const answer = await window.__ovIpc.invoke(command, {request: "
           "JSON.stringify(request)},"
           "      {onEvent: (event) => { events.push(event); if (event.phase === 'ended') ended(); "
           "}});"
           "  await done;"
           "  document.body.append(key + ': ' + answer + ' ' + JSON.stringify(events.at(-1)) + ' "
           "');"
           "  report(key, {answer, events});"
           "} })();";
}

TEST(FollowedJobs, TwoCallsOfOneSubjectEachHearTheirOwnJob) {
    ScratchDesktop desktop;
    const std::filesystem::path work = picked_folder(desktop, "work");
    TestSite site;
    site.file("/note.txt", "a note", "text/plain");
    const Json request = {{"dir", work.string()}, {"url", std::string(kSiteOrigin) + "/note.txt"}};
    // The same address twice: the subjects are equal, the jobs are not.
    site.page("/chat",
              calls_with_their_events("[['first', 'atelier_download', " + js(request) +
                                      "], ['second', 'atelier_download', " + js(request) + "]]"));
    Program program(desktop, kTestCopy);

    std::vector<Json> heard;
    for (const char* key : {"first", "second"}) {
        auto seen = site.wait_report(key);
        ASSERT_TRUE(seen) << key << program.error_output();
        heard.push_back(*seen);
    }
    EXPECT_EQ(Json::parse(heard[0]["answer"].get<std::string>())["name"], "note.txt");
    EXPECT_EQ(Json::parse(heard[1]["answer"].get<std::string>())["name"], "note-2.txt");
    for (std::size_t i = 0; i < heard.size(); ++i) {
        const Json& events = heard[i]["events"];
        ASSERT_GE(events.size(), 2u) << events;
        EXPECT_EQ(events.front()["phase"], "started");
        EXPECT_EQ(events.back()["phase"], "ended");
        EXPECT_EQ(events.back()["ok"], true);
        for (const Json& event : events) {
            EXPECT_EQ(event["job"], i + 1) << "call " << i + 1 << " heard another job: " << event;
            EXPECT_EQ(event["call"], i + 1) << event;
            EXPECT_EQ(event["subject"], request["url"]) << event;
        }
    }
    screenshot(artifact_path("two-calls-their-own-jobs.png"));
}

TEST(FollowedJobs, AnOpenEndsWithWhetherTheDesktopHadAnApplicationForTheFile) {
    ScratchDesktop desktop;
    const std::filesystem::path work = picked_folder(desktop, "work");
    std::ofstream(work / "note.txt") << "text";  // the desktop's recorder takes text files
    std::ofstream(work / "odd.xyz") << std::string("\0\1\2", 3);
    TestSite site;
    site.page("/chat", calls_with_their_events(
                           "[['odd', 'atelier_open', {path: " + js((work / "odd.xyz").string()) +
                           "}], ['note', 'atelier_open', {path: " +
                           js((work / "note.txt").string()) + "}]]"));
    // No browser to fall back on: the desktop's opener then knows nothing for the odd file.
    Program program(desktop, kTestCopy, {"BROWSER=false"});

    // The opener looks long for an application it does not find.
    auto odd = site.wait_report("odd", 60s);
    ASSERT_TRUE(odd) << program.error_output();
    EXPECT_EQ((*odd)["answer"], R"({"ok":true})");
    EXPECT_EQ((*odd)["events"].back(), Json({{"call", 1},
                                             {"command", "atelier_open"},
                                             {"job", 1},
                                             {"kind", "open"},
                                             {"ok", false},
                                             {"phase", "ended"},
                                             {"subject", (work / "odd.xyz").string()}}));
    auto note = site.wait_report("note", 60s);
    ASSERT_TRUE(note) << program.error_output();
    EXPECT_EQ((*note)["answer"], R"({"ok":true})");
    EXPECT_EQ((*note)["events"].back()["ok"], true) << *note;
    EXPECT_TRUE(desktop.wait_opened((work / "note.txt").string()));
    screenshot(artifact_path("open-tells-the-truth.png"));
}

}  // namespace
}  // namespace orvanel::e2e
