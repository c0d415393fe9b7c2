// The local start page: hand-over, offline state and recovery, languages, its policy.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "harness.h"

namespace orvanel::e2e {
namespace {

// Tests the page the program shows before it hands over to the site. Where the page itself is
// examined, the probe copy runs the script from OV_PROBE_SCRIPT after each load and the test reads
// the result by page address; where the site is reached, the site's own page reports back. Those
// probe tests switch the network off before the program starts, so that the start page stays in
// place instead of handing over. The last test takes another path and runs the page's source files
// inside frames of a site page.
constexpr const char* kStartPage = "orvanel://local/index.html";
// Compared as a whole string with the policy the engine reports, so the order and spacing of the
// directives count too.
constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'none'; object-src 'none'; base-uri 'none'";

// What the probe reads off the start page after it loaded.
constexpr const char* kStartPageFacts = R"js(
  const start = document.querySelector("main.start");
  if (!start) return null;
  const display = (selector) => getComputedStyle(document.querySelector(selector)).display;
  const retry = document.querySelector(".start-retry").getBoundingClientRect();
  return {
    state: start.dataset.state,
    busy: start.getAttribute("aria-busy"),
    lang: document.documentElement.lang,
    offline: display(".start-offline"),
    opening: display(".start-opening"),
    symbol: document.querySelector(".start-symbol").naturalWidth > 0,
    texts: [...document.querySelectorAll("[data-text]")].map((e) => e.textContent),
    shell: typeof __ovShell === "object" ? JSON.stringify(__ovShell) : null,
    frozen: Object.isFrozen(window.__ovShell),
    retry: [Math.round(retry.left + retry.width / 2), Math.round(retry.top + retry.height / 2)],
  };
)js";

// Run on each local page in turn: the policy the engine received with it (read from a
// violation it reports), then on to the next file.
constexpr const char* kPolicyProbe = R"js(
  const policy = await new Promise((resolve) => {
    document.addEventListener("securitypolicyviolation", (e) => resolve(e.originalPolicy));
    const script = document.createElementNS(document.documentElement.namespaceURI, "script");
    script.textContent = "window.inlineRan = true";
    (document.body || document.documentElement).append(script);
    setTimeout(() => resolve(null), 3000);
  });
  const next = {"/index.html": "start.css", "/start.css": "start.js", "/start.js": "symbol.svg",
                "/symbol.svg": "missing.png"}[location.pathname];
  if (next) setTimeout(() => location.href = next, 0);
  return {policy, inline: window.inlineRan === true, shell: JSON.stringify(window.__ovShell),
          frozen: Object.isFrozen(window.__ovShell)};
)js";

// A file that cannot be opened gives an empty string, not an error.
std::string source_file(const std::string& relative) {
    std::ifstream in(std::string(OV_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StartPage, HandsOverToTheSiteWithoutStayingInHistory) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat",
              "report('chat', {href: location.href, history: history.length, "
              "agent: navigator.userAgent});");
    Program program(desktop, kTestCopy);

    auto chat = site.wait_report("chat");
    ASSERT_TRUE(chat) << program.error_output();
    EXPECT_EQ(chat->at("href"), std::string(kSiteOrigin) + "/chat");
    // A length of 1 means that the site's page took over the start page's entry; an ordinary
    // navigation would have added a second one.
    EXPECT_EQ(chat->at("history"), 1) << "the start page stayed in the history";
    const std::string agent =
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0 Orvanel/0.3.3 (desktop)";
    EXPECT_EQ(chat->at("agent"), agent);
    auto request = site.first_request("/chat");
    ASSERT_TRUE(request);
    // The agent is checked twice because the value a script reads and the header sent with the
    // request are separate outputs.
    EXPECT_EQ(request->headers["user-agent"], agent);
    EXPECT_TRUE(desktop.opened().empty());
}

TEST(StartPage, OfflineShowsTheMessageAndHandsOverWhenTheNetworkReturns) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report('chat', location.href);");
    // Must come before the program starts, or the page could hand over before the probe reads its
    // offline state.
    set_online(false);
    Program program(desktop, kProbe, {"OV_PROBE_SCRIPT=" + std::string(kStartPageFacts)});

    auto facts = program.wait_probe(kStartPage);
    ASSERT_TRUE(facts) << program.error_output();
    EXPECT_EQ(facts->at("state"), "offline");
    EXPECT_EQ(facts->at("busy"), "true");
    EXPECT_EQ(facts->at("lang"), "fr");
    EXPECT_EQ(facts->at("offline"), "flex");
    EXPECT_EQ(facts->at("opening"), "none");
    EXPECT_EQ(facts->at("symbol"), true);
    // The texts come in document order: the opening message, the offline message, then the retry
    // label. All three are read, shown or not, because textContent ignores display.
    EXPECT_EQ(facts->at("texts"),
              Json({"Ouverture…",
                    "Pas de connexion à Internet. L'application s'ouvrira dès qu'elle revient.",
                    "Réessayer"}));
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    // The picture, once the retry button shows in the accent colour (beside its label).
    const int x = facts->at("retry")[0].get<int>();
    const int y = facts->at("retry")[1].get<int>();
    std::filesystem::path picture = artifact_path("offline-start-page.png");
    // x and y are the centre of the button, so the sample lies 40 pixels left of it and 12 above,
    // clear of the label: a centre of (640, 500) samples (600, 488). A finished load does not mean
    // a finished drawing, so each try takes a new screenshot.
    EXPECT_TRUE(wait_until([&] {
        screenshot(picture);
        return pixel_colour(picture, x - 40, y - 12) == "#f07000";
    })) << pixel_colour(picture, x - 40, y - 12);
    // A point near the corner shows the page's background, the same colour the last test reads as
    // rgb(253, 246, 236).
    EXPECT_EQ(pixel_colour(picture, 5, 5), "#fdf6ec");

    // A click on the retry button while still offline changes nothing.
    click(*window, x, y);
    // Waits a full 1.5 seconds for a report that must not come. The next check is stricter: not
    // even a request for the page may have reached the site.
    EXPECT_FALSE(site.wait_report("chat", 1500ms));
    EXPECT_FALSE(site.first_request("/chat"));

    // The network comes back: the page hands over without a click.
    set_online(true);
    auto chat = site.wait_report("chat");
    ASSERT_TRUE(chat) << "no hand-over after the network returned";
    EXPECT_EQ(*chat, std::string(kSiteOrigin) + "/chat");
}

TEST(StartPage, HasTheShellObjectAndTheLocalPolicy) {
    ScratchDesktop desktop;
    set_online(false);
    // The script itself moves to the next file after each result, so one start of the program
    // visits index.html, start.css, start.js, symbol.svg and missing.png in turn. The last has no
    // successor and ends the chain.
    Program program(desktop, kProbe, {"OV_PROBE_SCRIPT=" + std::string(kPolicyProbe)});

    auto facts = program.wait_probe(kStartPage);
    ASSERT_TRUE(facts) << program.error_output();
    EXPECT_EQ(facts->at("shell"),
              R"({"atelier":true,"download":true,"origin":"http://localhost:47810",)"
              R"("platform":"desktop","relay":true,"start":"http://localhost:47810/chat",)"
              R"("version":"0.3.3"})");
    EXPECT_EQ(facts->at("frozen"), true);
    // Every file, a missing one too, arrives with the policy, and the policy holds.
    for (const char* file : {"index.html", "start.css", "start.js", "symbol.svg", "missing.png"}) {
        auto seen = program.wait_probe(std::string("orvanel://local/") + file);
        ASSERT_TRUE(seen) << file;
        // The policy is read from a violation that the probe provokes with an inline script. If
        // none is reported within 3 seconds the value is null and this check fails.
        EXPECT_EQ(seen->at("policy"), kPolicy) << file;
        // Stays false only if the inline script was really blocked, so this tests that the policy
        // is enforced and not merely delivered.
        EXPECT_EQ(seen->at("inline"), false) << file;
    }
}

TEST(StartPage, SitePagesGetNoPolicyFromTheProgram) {
    ScratchDesktop desktop;
    TestSite site;
    // An inline script runs on the site's pages: no policy of the program's reached them.
    site.page("/chat",
              "const script = document.createElement('script');"
              "script.textContent = \"report('inline', true)\";"
              "document.body.append(script);");
    Program program(desktop, kTestCopy);
    EXPECT_TRUE(site.wait_report("inline")) << program.error_output();
}

// One desktop setting with the two results expected from it: the lang attribute of the document
// and the label of the retry button.
struct LanguageCase {
    const char* environment;  // LANGUAGE, as the desktop sets it
    const char* lang;
    const char* retry;
};

TEST(StartPage, SpeaksTheDesktopLanguage) {
    // The region is dropped, so fr_CA gives French and de_DE German. es_ES stands for a language
    // the page has no texts for, which falls back to French.
    const LanguageCase cases[] = {
        {"en_GB", "en", "Try again"}, {"de_DE", "de", "Erneut versuchen"},
        {"it_IT", "it", "Riprova"},   {"fr_CA", "fr", "Réessayer"},
        {"es_ES", "fr", "Réessayer"},
    };
    set_online(false);
    for (const LanguageCase& c : cases) {
        // The language comes from the environment of the process, so each case needs a start of
        // its own, with a fresh desktop.
        ScratchDesktop desktop;
        Program program(desktop, kProbe,
                        {std::string("LANGUAGE=") + c.environment,
                         "OV_PROBE_SCRIPT=" + std::string(kStartPageFacts)});
        auto facts = program.wait_probe(kStartPage);
        ASSERT_TRUE(facts) << c.environment << program.error_output();
        EXPECT_EQ(facts->at("lang"), c.lang) << c.environment;
        // Index 2 is the retry label, after the opening and the offline message.
        EXPECT_EQ(facts->at("texts")[2], c.retry) << c.environment;
    }
}

// The language choice and the no-shell case, for languages a desktop cannot easily report:
// the start page's own markup, style and script in frames of a site page (frames get no
// shell object), each with the browser's language and connection stated first.
TEST(StartPage, ChoosesLanguagesByTheirFirstTwoLettersExactly) {
    ScratchDesktop desktop;
    TestSite site;
    std::string index = source_file("local/index.html");
    // Cuts out the main element with both its tags; 7 is the length of "</main>". With "<main" at
    // 100 and "</main>" at 400 the length is 307, so the cut ends at 407, just past the closing
    // tag.
    std::string body =
        index.substr(index.find("<main"), index.find("</main>") + 7 - index.find("<main"));
    // Each pair is the browser language and whether the browser claims to be online. "EN" tests
    // that case matters, the empty string that a missing language is handled, and the last pair is
    // the only one online.
    const std::vector<std::pair<std::string, bool>> languages = {
        {"en-GB", false}, {"fr-CA", false}, {"es", false}, {"", false},
        {"EN", false},    {"de-AT", false}, {"it", false}, {"en", true},
    };
    std::string frames;
    for (std::size_t i = 0; i < languages.size(); ++i) {
        const auto& [language, online] = languages[i];
        std::string key = "lang" + std::to_string(i);
        // The order inside the page matters. The harness comes first so that report exists for the
        // error handler, then language and onLine are overridden before start.js can read them,
        // and the last script reports once start.js has run. Defining the two properties on
        // navigator itself hides the getters it inherits.
        site.raw_page("/" + key,
                      "<!DOCTYPE html><html lang=\"fr\"><head><meta charset=\"utf-8\">"
                      "<script src=\"/harness.js\"></script><style>" +
                          source_file("local/start.css") +
                          "</style><script>"
                          "window.onerror = (m) => report('" +
                          key +
                          "-error', String(m));"
                          "Object.defineProperty(navigator, 'language', {get: () => '" +
                          language +
                          "'});"
                          "Object.defineProperty(navigator, 'onLine', {get: () => " +
                          (online ? "true" : "false") + "});</script></head><body>" + body +
                          "<script>" + source_file("local/start.js") + "</script><script>report('" +
                          key +
                          "', {lang: document.documentElement.lang, "
                          "state: document.querySelector('main').dataset.state, "
                          "retry: document.querySelector('.start-retry').textContent, "
                          "background: getComputedStyle(document.body).backgroundColor});</script>"
                          "</body></html>");
        frames += "<iframe src=\"/" + key + "\"></iframe>";
    }
    // The frames sit on /chat because that is the page the program opens once it leaves the start
    // page.
    site.page("/chat", "", frames);
    Program program(desktop, kTestCopy);

    // Matched to languages by index, so both lists must keep the same order. Index 4 is "EN",
    // which gives French because the comparison is exact, while "de-AT" at index 5 gives German by
    // its first two letters.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"en", "Try again"}, {"fr", "Réessayer"},        {"fr", "Réessayer"}, {"fr", "Réessayer"},
        {"fr", "Réessayer"}, {"de", "Erneut versuchen"}, {"it", "Riprova"},   {"en", "Try again"},
    };
    for (std::size_t i = 0; i < languages.size(); ++i) {
        std::string key = "lang" + std::to_string(i);
        // Each frame reports under its own key, lang0 to lang7, so the order in which the frames
        // finish does not matter.
        auto seen = site.wait_report(key);
        ASSERT_TRUE(seen) << "language '" << languages[i].first << "'";
        EXPECT_EQ(seen->at("lang"), expected[i].first) << "'" << languages[i].first << "'";
        EXPECT_EQ(seen->at("retry"), expected[i].second) << "'" << languages[i].first << "'";
        EXPECT_EQ(seen->at("state"), languages[i].second ? "opening" : "offline");
        // Shows that the embedded style sheet was applied, since the frame has no other style.
        EXPECT_EQ(seen->at("background"), "rgb(253, 246, 236)");
        // An uncaught script error in a frame is reported under its own key, so a broken start.js
        // shows its message here. The index in the streamed text is reached only when the list is
        // not empty.
        EXPECT_TRUE(site.reports(key + "-error").empty()) << site.reports(key + "-error")[0];
    }
}

}  // namespace
}  // namespace orvanel::e2e
