// The browser keys of the window, pressed for real, with the page seeing each key first.
#include <gtest/gtest.h>

#include "accessibility.h"
#include "harness.h"

namespace orvanel::e2e {
namespace {

void press(unsigned long window, const std::string& keys) {
    run_command("xdotool windowfocus --sync " + std::to_string(window) + " key --clearmodifiers " +
                keys);
}

// Every showing of the page reports under "load" (also one from the back-forward cache, which
// runs no script again); a resize reports the page's width in CSS pixels, which zoom changes.
constexpr const char* kCounted = R"(
addEventListener('pageshow', () => report('load', {path: location.pathname}));
addEventListener('resize', () => report('width', innerWidth));
)";

std::optional<Json> wait_nth(TestSite& site, const std::string& key, std::size_t n) {
    if (!wait_until([&] { return site.reports(key).size() >= n; })) {
        return std::nullopt;
    }
    return site.reports(key)[n - 1];
}

TEST(BrowserKeys, ReloadZoomAndHistory) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kCounted, "<a id=\"next\" href=\"/second\">next</a>");
    site.page("/second", kCounted);
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("load")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    std::size_t loads = 1;
    for (const char* keys : {"F5", "ctrl+r", "ctrl+shift+r", "shift+F5"}) {
        press(*window, keys);
        auto load = wait_nth(site, "load", ++loads);
        ASSERT_TRUE(load) << keys << program.error_output();
        EXPECT_EQ(load->at("path"), "/chat") << keys;
    }
    // The last two asked the server again whatever the cache holds.
    std::vector<SiteRequest> pages;
    for (const SiteRequest& request : site.requests()) {
        if (request.path == "/chat") {
            pages.push_back(request);
        }
    }
    ASSERT_GE(pages.size(), 5u);
    for (std::size_t i = pages.size() - 2; i < pages.size(); ++i) {
        auto cache = pages[i].headers.find("cache-control");
        ASSERT_NE(cache, pages[i].headers.end()) << i;
        EXPECT_EQ(cache->second, "no-cache") << i;
    }

    // 1280 CSS pixels at 100 %; browsers' steps up and down.
    const std::pair<const char*, int> zooms[] = {
        {"ctrl+plus", 1164},  {"ctrl+equal", 1024}, {"ctrl+0", 1280},
        {"ctrl+minus", 1422}, {"ctrl+minus", 1600}, {"ctrl+KP_0", 1280},
    };
    std::size_t widths = 0;
    for (const auto& [keys, width] : zooms) {
        press(*window, keys);
        auto reported = wait_nth(site, "width", ++widths);
        ASSERT_TRUE(reported) << keys;
        EXPECT_NEAR(reported->get<int>(), width, 2) << keys;
    }

    click(*window, 30, 20);  // the link
    auto second = wait_nth(site, "load", ++loads);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->at("path"), "/second");
    press(*window, "alt+Left");
    auto back = wait_nth(site, "load", ++loads);
    ASSERT_TRUE(back) << program.error_output();
    EXPECT_EQ(back->at("path"), "/chat");
    press(*window, "alt+Right");
    auto forward = wait_nth(site, "load", ++loads);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->at("path"), "/second");
}

// The page reports the selection whenever it changes: the find bar's matches select the text.
constexpr const char* kText = R"(
document.addEventListener('selectionchange', () => {
  const selection = getSelection();
  if (selection.rangeCount) {
    const range = selection.getRangeAt(0);
    report('selection', {text: selection.toString(), at: range.startContainer.parentNode.id});
  }
});
report('ready', true);
)";

TEST(BrowserKeys, FindInPage) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kText, "<p id=\"one\">a needle here</p><p id=\"two\">another Needle</p>");
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    press(*window, "ctrl+f");
    ASSERT_TRUE(wait_accessible(program.pid(), "text", "Find in page", kWait))
        << program.error_output();
    run_command("xdotool type --delay 20 needle");
    auto first = wait_nth(site, "selection", 1);
    ASSERT_TRUE(first) << program.error_output();
    EXPECT_EQ(first->at("at"), "one");
    EXPECT_EQ(first->at("text"), "needle");

    press(*window, "Return");
    auto next = wait_nth(site, "selection", 2);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->at("at"), "two");
    EXPECT_EQ(next->at("text"), "Needle");
    press(*window, "shift+Return");
    auto previous = wait_nth(site, "selection", 3);
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous->at("at"), "one");

    run_command("xdotool type --delay 20 zzz");
    EXPECT_TRUE(wait_accessible(program.pid(), "label", "no match", kWait));
    press(*window, "Escape");
    EXPECT_TRUE(
        wait_until([&] { return !accessible_showing(program.pid(), "text", "Find in page"); }));
}

TEST(BrowserKeys, AKeyThePageKeepsStaysThePages) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat",
              "addEventListener('keydown', (event) => {"
              "  if (event.ctrlKey && event.key === 'f') {"
              "    event.preventDefault();"
              "    report('own-find', true);"
              "  }"
              "});"
              "addEventListener('resize', () => report('width', innerWidth));"
              "report('ready', true);");
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    press(*window, "ctrl+f");
    ASSERT_TRUE(site.wait_report("own-find")) << program.error_output();
    // Keys are handled in order: once the next one (which the page leaves) took effect, the
    // window has had its answer on the first.
    press(*window, "ctrl+plus");
    ASSERT_TRUE(site.wait_report("width"));
    EXPECT_FALSE(accessible_showing(program.pid(), "text", "Find in page"));
}

// Alt+Left kept by the page, in each way a page keeps a key: its own listener on the window, added
// after the window's, calls preventDefault; or one stops the key on its way up, before the
// window or on the window itself. The page keeps the first Alt+Left, saying so, and leaves the
// second (which takes the page away, so it goes unsaid).
constexpr const char* kKeeper = R"(
const keeper = (target, how) => {
  let seen = 0;
  target.addEventListener('keydown', (event) => {
    if (!event.altKey || event.key !== 'ArrowLeft' || seen++ > 0) return;
    event[how]();
    report('kept', location.pathname);
  });
};
)";

std::vector<std::string> loaded_paths(const TestSite& site) {
    std::vector<std::string> paths;
    for (const Json& load : site.reports("load")) {
        paths.push_back(load.at("path"));
    }
    return paths;
}

TEST(BrowserKeys, AHistoryKeyThePageKeepsStaysThePages) {
    const struct {
        const char* keeps;
        const char* path;
    } keepers[] = {
        {"keeper(window, 'preventDefault');", "/prevent"},
        {"keeper(document, 'stopPropagation');", "/stop"},
        {"keeper(window, 'stopPropagation');", "/stop-on-window"},
    };
    TestSite site;
    // One link under the other on the start page, each to a page before its keeper.
    std::string links;
    for (const auto& keeper : keepers) {
        const std::string before = std::string("/before") + keeper.path;
        links += "<a style=\"display: block; height: 100px\" href=\"" + before + "\">" +
                 keeper.path + "</a>";
        site.page(before, kCounted,
                  std::string("<a href=\"") + keeper.path + "\">" + keeper.path + "</a>");
        site.page(keeper.path, std::string(kCounted) + kKeeper + keeper.keeps);
    }
    site.page("/chat", kCounted, links);

    for (std::size_t i = 0; i < std::size(keepers); ++i) {
        const std::string keeper = keepers[i].path;
        const std::string before = "/before" + keeper;
        const std::size_t loaded = site.reports("load").size();
        const std::size_t kept = site.reports("kept").size();
        ScratchDesktop desktop;
        Program program(desktop, kTestCopy);
        ASSERT_TRUE(wait_nth(site, "load", loaded + 1)) << keeper << program.error_output();
        auto window = wait_program_window(program.pid());
        ASSERT_TRUE(window) << keeper;
        click(*window, 30, 50 + 100 * static_cast<int>(i));
        ASSERT_TRUE(wait_nth(site, "load", loaded + 2)) << keeper << program.error_output();
        click(*window, 20, 15);
        ASSERT_TRUE(wait_nth(site, "load", loaded + 3)) << keeper << program.error_output();

        // A back for the first press as well would take the window two pages back.
        press(*window, "alt+Left");
        press(*window, "alt+Left");
        ASSERT_TRUE(wait_nth(site, "load", loaded + 4)) << keeper << program.error_output();
        // Keys and what they ask of the window are taken in order: once this reload shows, such
        // a second back would have shown before it.
        press(*window, "F5");
        ASSERT_TRUE(wait_nth(site, "load", loaded + 5)) << keeper;
        const std::vector<std::string> paths = loaded_paths(site);
        EXPECT_EQ(std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(loaded),
                                           paths.end()),
                  (std::vector<std::string>{"/chat", before, keeper, before, before}));
        const std::vector<Json> seen = site.reports("kept");
        EXPECT_EQ(std::vector<Json>(seen.begin() + static_cast<std::ptrdiff_t>(kept), seen.end()),
                  std::vector<Json>{keeper});
    }
}

// A frame with the keyboard hears the history keys too, another site's as well.
TEST(BrowserKeys, HistoryKeysFromAFrame) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kCounted, "<a id=\"next\" href=\"/framed\">next</a>");
    site.page("/framed", kCounted,
              "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/inner\" style=\"width: 1200px; height: 800px; border: 0\"></iframe>");
    // The key goes to the frame that has the focus (what the frame says of it may not leave
    // before the page goes).
    site.page("/inner",
              "addEventListener('focus', () => report('inner-focus', true));"
              "report('inner', true);",
              "<div style=\"height: 700px\"></div>");
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("load")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 30, 20);
    ASSERT_TRUE(site.wait_report("inner")) << program.error_output();
    click(*window, 400, 400);  // into the frame
    ASSERT_TRUE(site.wait_report("inner-focus"));
    press(*window, "alt+Left");
    auto back = wait_nth(site, "load", 3);
    ASSERT_TRUE(back) << program.error_output();
    EXPECT_EQ(back->at("path"), "/chat");
}

TEST(BrowserKeys, PrintOpensTheSystemsDialog) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat",
              "document.body.addEventListener('click', () => {"
              "  window.print(); report('printed', true);"
              "});"
              "report('ready', true);",
              "<div style=\"height: 800px\"></div>");
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    press(*window, "ctrl+p");
    ASSERT_TRUE(wait_accessible(program.pid(), "dialog", "Print", kWait)) << program.error_output();
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Cancel"));
    ASSERT_TRUE(wait_until([&] { return !accessible_showing(program.pid(), "dialog", "Print"); }));

    click(*window, 400, 600);
    ASSERT_TRUE(wait_accessible(program.pid(), "dialog", "Print", kWait)) << program.error_output();
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Cancel"));
    EXPECT_TRUE(wait_until([&] { return !accessible_showing(program.pid(), "dialog", "Print"); }));
    EXPECT_TRUE(site.wait_report("printed"));
}

}  // namespace
}  // namespace orvanel::e2e
