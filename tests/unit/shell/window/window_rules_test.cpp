#include "shell/window/window_rules.h"

#include <gtest/gtest.h>

#include "shell/config/local_address.h"

namespace orvanel::shell {
namespace {

struct RuleCase {
    const char* url;
    bool allowed;
};

Url origin(const char* text) {
    return *Url::parse(text);
}

TEST(NavigationRule, AllowsOnlyLocalPagesAboutAssetAndTheShellOrigin) {
    const Url shell = origin("https://orvanel.app");
    const RuleCase cases[] = {
        {"https://orvanel.app/chat", true},
        {"https://orvanel.app:443/a?b#c", true},
        {"https://ORVANEL.app/", true},
        {"about:blank", true},
        {"about:srcdoc", true},
        {"asset://localhost/x.png", true},
        {"orvanel://local/index.html", true},
        {"http://orvanel.app/chat", false},   // the other of http and https
        {"https://sub.orvanel.app/", false},  // a sub-domain
        {"https://orvanel.app:8443/", false},
        {"https://example.com/", false},
        {"mailto:team@orvanel.app", false},
        {"file:///etc/hosts", false},
        {"data:text/html,hi", false},
        {"tel:+331234", false},
        {"not a url", false},
        {"", false},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(navigation_allowed(c.url, shell), c.allowed) << c.url;
    }
    EXPECT_TRUE(navigation_allowed(local_page_url("/start.js"), shell));
}

TEST(NavigationRule, ComparesPortsWithTheSchemeDefault) {
    const Url shell = origin("http://localhost:8080");
    EXPECT_TRUE(navigation_allowed("http://localhost:8080/chat", shell));
    EXPECT_FALSE(navigation_allowed("http://localhost/chat", shell));
    EXPECT_FALSE(navigation_allowed("http://localhost:8081/chat", shell));
    EXPECT_TRUE(navigation_allowed("http://example.com:80/", origin("http://example.com")));
}

TEST(NewWindowRule, HandsOnlyClickedWebAndMailAddressesToTheSystem) {
    const RuleCase cases[] = {
        {"https://orvanel.app/chat", true},
        {"http://example.com/page", true},
        {"HTTPS://example.com/", true},
        {"mailto:team@orvanel.app", true},
        {"file:///home/user/Downloads/evil.desktop", false},
        {"FILE:///etc/passwd", false},
        {"file://localhost/tmp/x.sh", false},
        {"smb://server/share/evil.desktop", false},
        {"sftp://host/evil.sh", false},
        {"ghelp:evil", false},
        {"data:text/html,hi", false},
        {"blob:https://orvanel.app/1c2d", false},
        {"javascript:alert(1)", false},
        {"orvanel://local/index.html", false},
        {"about:blank", false},
        {"not a url", false},
        {"", false},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(new_window_handed_off(c.url, true), c.allowed) << c.url;
        EXPECT_FALSE(new_window_handed_off(c.url, false)) << c.url << " without a user gesture";
    }
}

TEST(PermissionRule, GrantsTheMicrophoneOnlyOnShellOriginPages) {
    const Url shell = origin("https://orvanel.app");
    const RuleCase cases[] = {
        {"https://orvanel.app/chat", true},
        {"https://orvanel.app/a/b?c", true},
        {"https://example.com/", false},
        {"http://orvanel.app/chat", false},
        {"orvanel://local/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    for (const RuleCase& c : cases) {
        EXPECT_EQ(microphone_granted(c.url, shell), c.allowed) << c.url;
    }
}

}  // namespace
}  // namespace orvanel::shell
