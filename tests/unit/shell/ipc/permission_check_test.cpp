/*
 * Tests the two decisions that guard a page's call. check_caller compares the origin the calling
 * document tells with the page the window shows; permission_for decides whether that window and
 * page may use a command. For the second, the sets that apply are picked by window label and page
 * address, the identifiers they list are looked up in the manifest, and the allowed and denied
 * commands found there settle it. Without a grant the answer is no, and a deny in a set that
 * applies beats an allow. The tests share a constant manifest and change fresh copies of the
 * site's set.
 */
#include "shell/ipc/permission_check.h"

#include <gtest/gtest.h>

#include "shell/ipc/caller.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// One row: a page address, a pattern, and whether the pattern covers the address.
struct PatternCase {
    const char* url;
    const char* pattern;
    bool matches;
};

TEST(UrlPattern, SameSchemeHostAndPortAndAMatchingPath) {
    const PatternCase cases[] = {
        {"https://orvanel.app/chat", "https://orvanel.app/*", true},
        {"https://orvanel.app/", "https://orvanel.app/*", true},
        {"https://orvanel.app", "https://orvanel.app/*", true},
        {"https://orvanel.app:443/a/b?c=d#e", "https://orvanel.app/*", true},
        {"https://ORVANEL.app/x", "https://orvanel.app/*", true},
        {"https://user:pw@orvanel.app/x", "https://orvanel.app/*", true},
        {"http://orvanel.app/chat", "https://orvanel.app/*", false},  // other scheme
        {"https://sub.orvanel.app/", "https://orvanel.app/*", false},
        {"https://orvanel.app.evil.example/", "https://orvanel.app/*", false},
        {"https://orvanel.app:8443/", "https://orvanel.app/*", false},
        // A port in the origin text: the same host without it is another origin.
        {"http://localhost:47810/chat", "http://localhost:47810/*", true},
        {"http://localhost/chat", "http://localhost:47810/*", false},
        {"http://localhost:47811/chat", "http://localhost:47810/*", false},
        {"http://127.0.0.1:47810/chat", "http://localhost:47810/*", false},
        // An origin with a path: only pages below it.
        {"https://orvanel.app/app/chat", "https://orvanel.app/app/*", true},
        {"https://orvanel.app/app/", "https://orvanel.app/app/*", true},
        {"https://orvanel.app/app", "https://orvanel.app/app/*", false},
        {"https://orvanel.app/chat", "https://orvanel.app/app/*", false},
        {"https://orvanel.app/application/x", "https://orvanel.app/app/*", false},
        // "*" inside the path, and text that is no URL on either side.
        {"https://orvanel.app/a/x/b", "https://orvanel.app/a/*/b", true},
        {"https://orvanel.app/a/x/c", "https://orvanel.app/a/*/b", false},
        {"not a url", "https://orvanel.app/*", false},
        {"https://orvanel.app/", "not a pattern", false},
        {"orvanel://local/index.html", "orvanel://local/*", true},
        {"data:text/html,hi", "https://orvanel.app/*", false},
    };
    for (const PatternCase& c : cases) {
        EXPECT_EQ(url_matches_pattern(c.url, c.pattern), c.matches) << c.url << " " << c.pattern;
    }
}

// Each entry is an identifier, the commands it allows and the commands it denies. Sets refer to
// the identifier, never to the command, so the two may look alike but are not interchangeable.
const std::vector<CommandPermission> kManifest = {
    {"allow-atelier-detect", {"atelier_detect"}, {}},
    {"deny-atelier-detect", {}, {"atelier_detect"}},
    {"allow-atelier-relay", {"atelier_relay"}, {}},
    {"fs:allow-read-file", {"fs:read_file"}, {}},
};

// A set for the window "main" and the pages of one remote origin, not for local pages. Its last
// identifier is missing from the manifest: it must grant nothing and must not spoil the two before
// it.
PermissionSet site_set() {
    return {"site",
            "",
            {"main"},
            false,
            {"http://localhost:47810/*"},
            {"allow-atelier-detect", "fs:allow-read-file", "no-such-identifier"}};
}

TEST(PermissionFor, TheSiteSetGrantsItsCommandsToTheMainWindowOnly) {
    const std::vector<PermissionSet> sets = {site_set()};
    const Caller site{"main", "http://localhost:47810/chat"};
    EXPECT_TRUE(permission_for(site, "atelier_detect", sets, kManifest));
    EXPECT_TRUE(permission_for(site, "fs:read_file", sets, kManifest));

    struct Refused {
        Caller caller;
        const char* command;
    };
    const Refused refused[] = {
        {site, "atelier_relay"},  // in the manifest, not in the set
        {site, "fs:write_file"},  // in neither
        {site, "no-such-identifier"},
        {site, ""},
        {{"other", "http://localhost:47810/chat"}, "atelier_detect"},
        {{"", "http://localhost:47810/chat"}, "atelier_detect"},
        {{"main", "http://127.0.0.1:47810/chat"}, "atelier_detect"},
        {{"main", "http://localhost:47811/chat"}, "atelier_detect"},
        {{"main", "orvanel://local/index.html"}, "atelier_detect"},
        {{"main", ""}, "atelier_detect"},
    };
    for (const Refused& r : refused) {
        auto decision = permission_for(r.caller, r.command, sets, kManifest);
        ASSERT_FALSE(decision) << r.caller.window << " " << r.caller.page_url << " " << r.command;
        // The text is the same whatever the reason was, so the page cannot tell a wrong window
        // from a missing permission.
        EXPECT_EQ(decision.error(),
                  "the command \"" + std::string(r.command) + "\" is not allowed for this page");
    }
}

TEST(PermissionFor, DenyByDefaultAndADenyWins) {
    const Caller site{"main", "http://localhost:47810/chat"};
    // With no sets at all the command is refused, although the manifest knows a permission that
    // allows it.
    EXPECT_FALSE(permission_for(site, "atelier_detect", {}, kManifest));
    PermissionSet denying = site_set();
    denying.identifier = "denying";
    // The copy keeps the window and addresses of the site's set, so both sets apply to this
    // caller.
    denying.permissions = {"deny-atelier-detect"};
    // The allowing set stands first in the list, so a search that stopped at the first match would
    // wrongly say yes.
    EXPECT_FALSE(permission_for(site, "atelier_detect", {site_set(), denying}, kManifest));
    // A deny in a set that does not apply to the caller changes nothing.
    denying.windows = {"other"};
    EXPECT_TRUE(permission_for(site, "atelier_detect", {site_set(), denying}, kManifest));
}

// A refusal repeats the first characters of a name only, however long the page made it.
TEST(PermissionFor, TheRefusalOfAHugeNameIsShort) {
    const Caller site{"main", "http://localhost:47810/chat"};
    // The name is 16 MiB long. The refusal keeps kMaxEchoedCharacters of it and marks the cut with
    // an ellipsis, so the reply does not grow with the request.
    auto refused = permission_for(site, std::string(16 << 20, 'a'), {site_set()}, kManifest);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the command \"" + std::string(kMaxEchoedCharacters, 'a') +
                                   "\u2026\" is not allowed for this page");
}

// The events call needs one command whose jobs are followed; detect and the fs commands are
// none of them, and a deny of the last one takes the events away too.
TEST(PermissionFor, TheEventsGoToPagesThatMayStartALongJob) {
    const Caller site{"main", "http://localhost:47810/chat"};
    const Caller elsewhere{"main", "http://127.0.0.1:47810/chat"};
    // The site's set grants just detect and reading files, neither of which starts a followed job.
    EXPECT_FALSE(permission_for(site, "ipc:events", {site_set()}, kManifest));
    PermissionSet relaying = site_set();
    relaying.permissions.push_back("allow-atelier-relay");
    // No permission in the manifest names "ipc:events"; the right to it follows from the right to
    // relay. It is still bound to the caller, so the same sets refuse the page on another host
    // below.
    EXPECT_TRUE(permission_for(site, "ipc:events", {relaying}, kManifest));
    EXPECT_FALSE(permission_for(elsewhere, "ipc:events", {relaying}, kManifest));
    // The shared manifest has no deny for relay, so a copy gets one for this test.
    std::vector<CommandPermission> manifest = kManifest;
    manifest.push_back({"deny-atelier-relay", {}, {"atelier_relay"}});
    PermissionSet denying = site_set();
    denying.permissions = {"deny-atelier-relay"};
    auto decision = permission_for(site, "ipc:events", {relaying, denying}, manifest);
    ASSERT_FALSE(decision);
    EXPECT_EQ(decision.error(), "the command \"ipc:events\" is not allowed for this page");
}

TEST(PermissionFor, LocalPagesOnlyThroughASetForLocalPages) {
    const Caller start{"main", "orvanel://local/index.html"};
    PermissionSet local = site_set();
    // The window label fits, but a local page is let in by the set's local flag and not by its
    // address patterns.
    EXPECT_FALSE(set_applies(local, start));
    local.local = true;
    EXPECT_TRUE(set_applies(local, start));
    EXPECT_TRUE(permission_for(start, "atelier_detect", {local}, kManifest));
    // A set for local pages does not reach remote pages its patterns miss.
    local.remote_urls.clear();
    // With the patterns cleared, the local flag is all that is left, and it must not open the set
    // to a remote page.
    EXPECT_FALSE(set_applies(local, {"main", "http://localhost:47810/chat"}));
}

// One row: the origin told for the calling document, the address the window shows, and whether the
// call may go on.
struct CallerCase {
    const char* origin;
    const char* page;
    bool allowed;
};

TEST(CheckCaller, OnlyADocumentOfThePagesOwnOrigin) {
    const CallerCase cases[] = {
        {"http://localhost:47810", "http://localhost:47810/chat", true},
        {"https://orvanel.app", "https://orvanel.app:443/x?y#z", true},
        {"", "http://localhost:47810/chat", false},                        // no origin told
        {"null", "http://localhost:47810/chat", false},                    // sandboxed frame
        {"http://127.0.0.1:47810", "http://localhost:47810/chat", false},  // a frame
        {"http://localhost:47811", "http://localhost:47810/chat", false},
        {"http://localhost:47810/", "http://localhost:47810/chat", false},
        {"http://localhost:47810", "", false},                     // nothing committed yet
        {"orvanel://local", "orvanel://local/index.html", false},  // the start page
        {"null", "orvanel://local/index.html", false},
        {"null", "data:text/html,x", false},
        {"null", "about:blank", false},
    };
    for (const CallerCase& c : cases) {
        auto checked = check_caller({c.origin, c.page});
        EXPECT_EQ(checked.has_value(), c.allowed) << c.origin << " " << c.page;
        if (!checked) {
            EXPECT_EQ(checked.error(), "the call does not come from the page shown in the window");
        }
    }
}

}  // namespace
}  // namespace orvanel::shell
