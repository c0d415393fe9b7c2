// What a person meets when the engine or the site fails: the web process killed (the page comes
// back by itself, once; a second end soon after shows the page that stopped working), and the
// site's server stopped (a local page says so and the window opens the site as soon as it
// answers again).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "accessibility.h"
#include "harness.h"
#include "ipc_pages.h"
#include "support/httplib_server.h"

namespace orvanel::e2e {
namespace {

// What the probe reads off every page after it loaded: the local page in place of a failed one
// (its state, texts and look, whether it can call anything), or the site's page.
constexpr const char* kPageFacts = R"js(
  const page = document.querySelector("main.recovery");
  const facts = {href: location.href, history: history.length, online: navigator.onLine,
                 shell: typeof window.__ovShell === "object"};
  if (!page) return facts;
  const retry = document.querySelector(".start-retry").getBoundingClientRect();
  facts.call = await window.__ovIpc.invoke("atelier_detect", {request: "{}"}).then(
      () => "answered", (error) => String(error && error.message));
  return Object.assign(facts, {
    trouble: page.dataset.trouble,
    lang: document.documentElement.lang,
    texts: [...document.querySelectorAll(".recovery-message, .start-retry")].map((e) => e.textContent),
    detail: document.querySelector(".recovery-detail").textContent,
    background: getComputedStyle(document.body).backgroundColor,
    button: getComputedStyle(document.querySelector(".start-retry")).backgroundColor,
    symbol: document.querySelector(".start-symbol").naturalWidth > 0,
    retry: [Math.round(retry.left + retry.width / 2), Math.round(retry.top + retry.height / 2)],
  });
)js";

// The probe's reports, in order, from the program's output.
std::vector<Json> probes(const Program& program) {
    std::vector<Json> found;
    for (const std::string& line : program.output_lines()) {
        if (!line.starts_with("probe ")) {
            continue;
        }
        const std::string rest = line.substr(6);
        Json facts = parse_or_null(rest.substr(rest.find(' ') + 1));
        if (facts.is_object()) {
            found.push_back(std::move(facts));
        }
    }
    return found;
}

// The `nth` (from 1) report of a local page in place of a failed one with that trouble.
std::optional<Json> wait_trouble(const Program& program, const std::string& trouble,
                                 std::size_t nth = 1, std::chrono::milliseconds timeout = kWait) {
    std::optional<Json> found;
    wait_until(
        [&] {
            std::size_t seen = 0;
            for (const Json& facts : probes(program)) {
                if (facts.value("trouble", "") == trouble && ++seen == nth) {
                    found = facts;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// The web processes of the program: its children named so by the engine.
std::vector<pid_t> web_processes(pid_t program) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...: the name may hold spaces, so read from its closing bracket.
        const auto close = line.rfind(')');
        const auto open = line.find('(');
        if (close == std::string::npos || open == std::string::npos) {
            continue;
        }
        const std::string comm = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == program && comm.starts_with("WebKitWebProces")) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// Kills the program's web process as the kernel's memory killer would.
bool kill_web_process(pid_t program) {
    const std::vector<pid_t> found = web_processes(program);
    for (pid_t process : found) {
        ::kill(process, SIGKILL);
    }
    return !found.empty();
}

TEST(PageRecovery, AKilledWebProcessReloadsOnceThenShowsThePageStopped) {
    ScratchDesktop desktop;
    const std::filesystem::path work = picked_folder(desktop, "work");
    TestSite site;
    site.file("/note.txt", "a note", "text/plain");
    const Json request = {{"dir", work.string()}, {"url", std::string(kSiteOrigin) + "/note.txt"}};
    // Every load of the page calls the program, so a reloaded page shows it has every power.
    site.page("/chat",
              "window.__ovIpc.invoke('atelier_download', {request: " + js(to_json_text(request)) +
                  "}).then((answer) => report('chat', {answer: JSON.parse(answer).ok,"
                  " shell: typeof __ovShell}),"
                  " (error) => report('chat', {error: error.message}));");
    Program program(desktop, kProbe,
                    {accessibility_on(), "OV_PROBE_SCRIPT=" + std::string(kPageFacts)});
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();

    // The web process ends: the page comes back by itself, with the shell object and its calls.
    ASSERT_TRUE(kill_web_process(program.pid()));
    ASSERT_TRUE(wait_until([&] { return site.reports("chat").size() == 2; }))
        << program.error_output();
    const Json reloaded = site.reports("chat")[1];
    EXPECT_EQ(reloaded.value("answer", false), true) << reloaded;
    EXPECT_EQ(reloaded.value("shell", ""), "object") << reloaded;

    // It ends again soon after: no reload in a loop, but the local page saying so.
    ASSERT_TRUE(kill_web_process(program.pid()));
    auto stopped = wait_trouble(program, "stopped");
    ASSERT_TRUE(stopped) << program.error_output();
    EXPECT_EQ(stopped->at("texts"), Json({"La page a cessé de fonctionner.", "Recharger"}));
    EXPECT_EQ(stopped->at("call"), "the call does not come from the page shown in the window");
    EXPECT_EQ(site.reports("chat").size(), 2u);

    // A screen reader reads it out, and its button loads the page again.
    auto said = wait_accessible(program.pid(), "paragraph", "La page", kWait, Reach::page);
    ASSERT_TRUE(said) << program.error_output();
    EXPECT_EQ(said->name, "La page a cessé de fonctionner.");
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Recharger", Reach::page));
    ASSERT_TRUE(wait_until([&] { return site.reports("chat").size() == 3; }))
        << program.error_output();
    EXPECT_EQ(site.reports("chat")[2].value("answer", false), true);
}

// A download of two pieces: the first at once, the second once the test lets it go.
class HeldDownload {
  public:
    static constexpr std::size_t kPiece = 65536;

    HeldDownload()
        : server_([this](httplib::Server& server) {
              server.Get("/held.bin", [this](const httplib::Request&, httplib::Response& response) {
                  response.set_content_provider(
                      2 * kPiece, "application/octet-stream",
                      [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                          if (offset > 0 && !wait_until([this] { return released_.load(); })) {
                              return false;
                          }
                          const std::string piece(kPiece, 'x');
                          return sink.write(piece.data(), piece.size());
                      });
              });
          }) {}
    ~HeldDownload() { release(); }  // a failed test must not keep the server's thread waiting

    void release() { released_ = true; }
    std::string url() const { return server_.url("/held.bin"); }

  private:
    std::atomic<bool> released_{false};
    test::HttplibServer server_;
};

// The program's part files in `folder`, which only a running download leaves there.
std::vector<std::string> part_files(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".orvanel-") && name.ends_with(".part")) {
            found.push_back(name);
        }
    }
    return found;
}

// A job the dead page started runs to its end, but what it says (its events, its answer) is for
// that page alone: the reloaded page hears only the jobs it starts itself.
TEST(PageRecovery, TheJobsOfAKilledPageFinishAndTellTheReloadedPageNothing) {
    ScratchDesktop desktop;
    const std::filesystem::path work = picked_folder(desktop, "work");
    TestSite site;
    HeldDownload held;
    site.file("/note.txt", "a note", "text/plain");
    const Json held_request = {{"dir", work.string()}, {"url", held.url()}};
    const Json note_request = {{"dir", work.string()},
                               {"url", std::string(kSiteOrigin) + "/note.txt"}};
    // The page as it first loads starts the held download; as it loads again (which the engine
    // may take from its cache), it follows the downloads and makes one of its own at once and
    // one more on a click.
    site.file("/role", "first", "text/plain");
    site.page("/chat",
              "const fetchNote = (key) => window.__ovIpc.invoke('atelier_download', {request: " +
                  js(to_json_text(note_request)) +
                  "}).then((answer) => report(key, JSON.parse(answer)),"
                  "        (error) => report(key, {error: error.message}));"
                  "fetch('/role', {cache: 'no-store'}).then((reply) => reply.text()).then((role) "
                  "=> {"
                  "  if (role === 'first') {"
                  "    window.__ovIpc.listen('atelier_download', (event) => report('old', event));"
                  "    window.__ovIpc.invoke('atelier_download', {request: " +
                  js(to_json_text(held_request)) +
                  "}).then((answer) => report('old', {answer}));"
                  "    return;"
                  "  }"
                  "  window.__ovIpc.listen('atelier_download', (event) => report('heard', event));"
                  "  fetchNote('first');"
                  "  document.body.addEventListener('click', () => fetchNote('second'));"
                  "});",
              "<div style=\"height: 800px\"></div>");
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(wait_until([&] {
        for (const Json& event : site.reports("old")) {
            if (event.value("phase", "") == "progress") {
                return true;
            }
        }
        return false;
    })) << "the download never got under way"
        << program.error_output();
    ASSERT_EQ(part_files(work).size(), 1u);

    site.file("/role", "again", "text/plain");
    ASSERT_TRUE(kill_web_process(program.pid()));
    auto first = site.wait_report("first");
    ASSERT_TRUE(first) << "the page did not come back" << program.error_output();
    EXPECT_EQ(first->value("name", ""), "note.txt") << *first;

    // The dead page's download completes whole once its server sends the rest...
    held.release();
    ASSERT_TRUE(wait_until([&] {
        std::error_code missing;
        return std::filesystem::file_size(work / "held.bin", missing) == 2 * HeldDownload::kPiece &&
               part_files(work).empty();
    })) << program.error_output();

    // ...and a later job of the reloaded page, which comes after the dead one's end, is all
    // that page hears besides its first.
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 400, 600);
    auto second = site.wait_report("second");
    ASSERT_TRUE(second) << program.error_output();
    EXPECT_EQ(second->value("name", ""), "note-2.txt") << *second;
    auto ends = [&] {
        std::size_t ended = 0;
        for (const Json& event : site.reports("heard")) {
            ended += event.value("phase", "") == "ended";
        }
        return ended;
    };
    ASSERT_TRUE(wait_until([&] { return ends() >= 2; })) << Json(site.reports("heard"));
    for (const Json& event : site.reports("heard")) {
        EXPECT_EQ(event.value("subject", ""), note_request["url"]) << event;
        EXPECT_NE(event.value("job", 0), 1) << "the dead page's job reached the new one: " << event;
    }
}

TEST(PageRecovery, AnUnreachableSiteShowsALocalPageAndOpensWhenTheSiteAnswers) {
    ScratchDesktop desktop;
    std::optional<TestSite> site;  // not serving: the start page hands over to a site that is down
    Program program(desktop, kProbe,
                    {accessibility_on(), "OV_PROBE_SCRIPT=" + std::string(kPageFacts)});

    auto facts = wait_trouble(program, "unreachable");
    ASSERT_TRUE(facts) << program.error_output();
    EXPECT_EQ(facts->at("texts"),
              Json({"Le site est injoignable pour le moment. L'application l'ouvrira dès qu'il "
                    "répondra.",
                    "Réessayer"}));
    EXPECT_EQ(facts->at("lang"), "fr");
    EXPECT_EQ(facts->at("detail"), "Could not connect to localhost: Connection refused");
    // The start page's look: its cream, its accent on the button, its symbol.
    EXPECT_EQ(facts->at("background"), "rgb(253, 246, 236)");
    EXPECT_EQ(facts->at("button"), "rgb(240, 112, 0)");
    EXPECT_EQ(facts->at("symbol"), true);
    // A local page: it can call nothing, as the start page.
    EXPECT_EQ(facts->at("call"), "the call does not come from the page shown in the window");
    EXPECT_EQ(facts->at("shell"), true);
    // What a screen reader reads out: the message, the engine's words, the button.
    for (const char* text : {"Le site est injoignable pour le moment. L'application l'ouvrira dès "
                             "qu'il répondra.",
                             "Could not connect to localhost: Connection refused"}) {
        auto said = wait_accessible(program.pid(), "paragraph", text, kWait, Reach::page);
        ASSERT_TRUE(said) << text << program.error_output();
        EXPECT_EQ(said->name, text);
    }
    EXPECT_TRUE(accessible_showing(program.pid(), "push button", "Réessayer", Reach::page));
    std::filesystem::path picture = artifact_path("unreachable-site.png");
    screenshot(picture);

    // The window keeps trying by itself: the site's server starts, and its page opens, with the
    // local page in no history entry of its own.
    site.emplace();
    // The site's page goes on to another as soon as it sees its server gone.
    site->page("/chat",
               "report('chat', {href: location.href, history: history.length});"
               "setInterval(() => fetch('/ping').catch(() => location.href = '/next'), 100);");
    site->file("/ping", "pong", "text/plain");
    auto chat = site->wait_report("chat", 90s);
    ASSERT_TRUE(chat) << program.error_output();
    EXPECT_EQ(chat->at("href"), std::string(kSiteOrigin) + "/chat");
    EXPECT_EQ(chat->at("history"), 1);

    // The server stops: the next page shows the local page again, until the server is back.
    site.reset();
    auto again = wait_trouble(program, "unreachable", 2);
    ASSERT_TRUE(again) << program.error_output();
    site.emplace();
    site->page("/next", "report('next', {href: location.href, history: history.length});");
    auto next = site->wait_report("next", 90s);
    ASSERT_TRUE(next) << program.error_output();
    EXPECT_EQ(next->at("href"), std::string(kSiteOrigin) + "/next");
    EXPECT_EQ(next->at("history"), 2) << "the local page took a history entry of its own";
}

// After a few failed tries the window waits longer between them; the button (clicked, or
// pressed through a screen reader) and the network's return try at once, long before the next
// try of the window's own.
TEST(PageRecovery, TheButtonAndTheNetworksReturnTryTheSiteAtOnce) {
    enum class Way { click, screen_reader, online };
    for (const Way way : {Way::click, Way::screen_reader, Way::online}) {
        const char* name = way == Way::click           ? "a click on the button"
                           : way == Way::screen_reader ? "the button pressed by a screen reader"
                                                       : "the online event";
        ScratchDesktop desktop;
        std::optional<TestSite> site;
        Program program(desktop, kProbe,
                        {accessibility_on(), "OV_PROBE_SCRIPT=" + std::string(kPageFacts)});
        // Tried at 0, 2 and 6 s: the next try of the window's own comes 8 s after the third, so
        // the site, up from now on, sees which try reached it first.
        auto last = wait_trouble(program, "unreachable", 3, 60s);
        ASSERT_TRUE(last) << name << program.error_output();
        if (way == Way::online) {
            // The page must first see the network gone: the try after that (at 14 s) is
            // followed by one 16 s later.
            set_online(false);
            last = wait_trouble(program, "unreachable", 4, 60s);
            ASSERT_TRUE(last) << program.error_output();
            ASSERT_EQ(last->at("online"), false);
        }
        site.emplace();
        site->page("/chat", "report('chat', location.href);");
        switch (way) {
            case Way::click: {
                auto window = wait_program_window(program.pid());
                ASSERT_TRUE(window);
                click(*window, last->at("retry")[0].get<int>(), last->at("retry")[1].get<int>());
                break;
            }
            case Way::screen_reader:
                ASSERT_TRUE(
                    press_accessible(program.pid(), "push button", "Réessayer", Reach::page));
                break;
            case Way::online:
                set_online(true);
                break;
        }
        ASSERT_TRUE(site->wait_report("chat", 30s)) << name << program.error_output();
        // The engine marks a load the window starts by itself (its own next try) as started by
        // no page; the local page's own load comes from another origin than the site's.
        auto request = site->first_request("/chat");
        ASSERT_TRUE(request) << name;
        EXPECT_EQ(request->headers["sec-fetch-site"], "cross-site")
            << name << " did not try at once: the window's own next try brought the site";
    }
}

TEST(PageRecovery, TheLocalPagesSpeakTheDesktopLanguage) {
    const struct {
        const char* environment;
        const char* lang;
        const char* message;
        const char* button;
    } cases[] = {
        {"en_GB", "en",
         "The site cannot be reached right now. The app will open it as soon as it answers.",
         "Try again"},
        {"de_DE", "de",
         "Die Website ist gerade nicht erreichbar. Die App öffnet sie, sobald sie antwortet.",
         "Erneut versuchen"},
        {"it_IT", "it", "Il sito non è raggiungibile al momento. L'app lo aprirà appena risponde.",
         "Riprova"},
        {"es_ES", "fr",
         "Le site est injoignable pour le moment. L'application l'ouvrira dès qu'il répondra.",
         "Réessayer"},
    };
    for (const auto& c : cases) {
        ScratchDesktop desktop;
        Program program(desktop, kProbe,
                        {accessibility_on(), std::string("LANGUAGE=") + c.environment,
                         "OV_PROBE_SCRIPT=" + std::string(kPageFacts)});
        auto facts = wait_trouble(program, "unreachable");
        ASSERT_TRUE(facts) << c.environment << program.error_output();
        EXPECT_EQ(facts->at("lang"), c.lang) << c.environment;
        EXPECT_EQ(facts->at("texts"), Json({c.message, c.button})) << c.environment;
        EXPECT_TRUE(wait_accessible(program.pid(), "paragraph", c.message, kWait, Reach::page))
            << c.environment;
        EXPECT_TRUE(wait_accessible(program.pid(), "push button", c.button, kWait, Reach::page))
            << c.environment;
    }
}

}  // namespace
}  // namespace orvanel::e2e
