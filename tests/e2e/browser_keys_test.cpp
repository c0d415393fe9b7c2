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
