// The shell object on site pages: exact members, frozen, fixed in place, top frame only.
#include <gtest/gtest.h>

#include "harness.h"

namespace orvanel::e2e {
namespace {

// Checks what pages in the program's window see as window.__ovShell. Each test serves pages from a
// TestSite, starts the test copy and waits for the facts the page scripts send back under a key.
// One test moves through a link from one site page to another and checks the object on both; the
// other looks from inside a same-origin and a cross-origin frame. The expected object is compared
// as text, so the order of its members counts as well as their values.
constexpr const char* kShellObject =
    R"({"atelier":true,"download":true,"origin":"http://localhost:47810",)"
    R"("platform":"desktop","relay":true,"start":"http://localhost:47810/chat",)"
    R"("version":"0.3.3"})";

// Reports the shell object as the page sees it under `key`, after the page tried to replace,
// delete and redefine the global.
std::string report_shell(const std::string& key) {
    // The write to a member runs in a strict function because only strict code throws a TypeError
    // for a write to a frozen object; elsewhere the write is silently ignored. `shell` keeps the
    // first reference, so `same` shows whether the global still holds that object after the
    // assignment, the delete and the redefinition. The promise is kept in window.reported so that
    // a page can wait for its report before leaving.
    return "const shell = window.__ovShell; let refused = false;"
           "try { (function () { 'use strict'; shell.origin = 'https://elsewhere.example'; })(); }"
           "catch (e) { refused = e instanceof TypeError; }"
           "window.__ovShell = {origin: 'https://elsewhere.example'};"
           "const deleted = delete window.__ovShell;"
           "let redefined = true;"
           "try { Object.defineProperty(window, '__ovShell', {value: {}}); }"
           "catch (e) { redefined = false; }"
           "window.reported = report('" +
           key +
           "', {text: JSON.stringify(shell), keys: Object.keys(shell),"
           "frozen: Object.isFrozen(shell), refused: refused, origin: shell.origin,"
           "same: window.__ovShell === shell, deleted: deleted, redefined: redefined});";
}

TEST(ShellObject, EverySitePageHasTheFrozenObject) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat",
              report_shell("chat") +
                  // Leaving the page at once could cancel the report still on its way.
                  "window.reported.then(() => document.getElementById('next').click());",
              "<a id=\"next\" href=\"/second\">next</a>");
    site.page("/second", report_shell("second"));
    Program program(desktop, kTestCopy);

    // The second page is reached only by the click on the first, so its report also covers a
    // navigation that starts from a site page.
    for (const char* key : {"chat", "second"}) {
        auto shell = site.wait_report(key);
        ASSERT_TRUE(shell) << key << program.error_output();
        EXPECT_EQ(shell->at("text"), kShellObject) << key;
        EXPECT_EQ(shell->at("keys"),
                  Json({"atelier", "download", "origin", "platform", "relay", "start", "version"}))
            << key;
        EXPECT_EQ(shell->at("frozen"), true) << key;
        EXPECT_EQ(shell->at("refused"), true) << key;
        EXPECT_EQ(shell->at("origin"), kSiteOrigin) << key;
        EXPECT_EQ(shell->at("same"), true) << key << ": the page replaced the global";
        EXPECT_EQ(shell->at("deleted"), false) << key;
        EXPECT_EQ(shell->at("redefined"), false) << key;
    }
}

TEST(ShellObject, FramesDoNotGetItAndACrossOriginFrameStillLoads) {
    ScratchDesktop desktop;
    TestSite site;
    // Both frames load the same path, so the script picks its key from its own origin: the site's
    // origin reports as 'same', anything else as 'cross'. The typeof test gives "undefined" for a
    // missing global instead of throwing.
    const std::string frame_script =
        "report(location.origin === '" + std::string(kSiteOrigin) +
        "' ? 'same' : 'cross', {shell: typeof window.__ovShell, href: location.href});";
    site.page("/frame", frame_script);
    site.page("/chat", "report('chat', typeof window.__ovShell);",
              "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/frame\"></iframe>"
                  "<iframe src=\"/frame\"></iframe>");
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    auto cross = site.wait_report("cross");
    ASSERT_TRUE(cross) << "the cross-origin frame did not load";
    // The address shows that the frame holds the other origin's page and not a blank or replaced
    // document.
    EXPECT_EQ(cross->at("href"), std::string(kOtherOrigin) + "/frame");
    EXPECT_EQ(cross->at("shell"), "undefined");
    auto same = site.wait_report("same");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->at("shell"), "undefined");
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(desktop.opened().empty()) << desktop.opened().front();
}

}  // namespace
}  // namespace orvanel::e2e
