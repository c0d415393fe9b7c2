#include "shell/window/shell_values.h"

#include <gtest/gtest.h>

namespace orvanel::shell {
namespace {

struct OriginCase {
    const char* configured;
    const char* origin_text;
    const char* start_url;
};

TEST(ShellValues, DerivesOriginTextAndStartUrl) {
    const OriginCase cases[] = {
        {"https://orvanel.app", "https://orvanel.app", "https://orvanel.app/chat"},
        {"https://orvanel.app/", "https://orvanel.app", "https://orvanel.app/chat"},
        {"https://example.com/app/", "https://example.com/app", "https://example.com/chat"},
        {"https://example.com/app///", "https://example.com/app", "https://example.com/chat"},
        {"https://example.com///", "https://example.com", "https://example.com/chat"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080", "http://127.0.0.1:8080/chat"},
        {"https://example.com:443/", "https://example.com", "https://example.com/chat"},
        {"https://example.com/?q#f", "https://example.com/?q#f", "https://example.com/chat"},
    };
    for (const OriginCase& c : cases) {
        auto origin = parse_shell_origin(c.configured);
        ASSERT_TRUE(origin) << c.configured;
        EXPECT_EQ(origin_text(*origin), c.origin_text) << c.configured;
        auto start = start_url(*origin);
        ASSERT_TRUE(start) << c.configured;
        EXPECT_EQ(*start, c.start_url) << c.configured;
    }
}

TEST(ShellValues, RefusesAnOriginThatIsNoAbsoluteUrl) {
    for (const char* text : {"orvanel.app", "/chat", "", "https://exa mple.com", "http://[::1"}) {
        auto origin = parse_shell_origin(text);
        ASSERT_FALSE(origin) << text;
        EXPECT_FALSE(origin.error().empty()) << text;
    }
    EXPECT_EQ(parse_shell_origin("orvanel.app").error(), "relative URL without a base");
}

TEST(ShellValues, CannotJoinTheStartUrlToAnOpaqueOrigin) {
    auto origin = parse_shell_origin("mailto:team@orvanel.app");
    ASSERT_TRUE(origin);
    EXPECT_FALSE(start_url(*origin));
}

TEST(ShellValues, WritesTheShellObjectCompactlyInKeyOrder) {
    EXPECT_EQ(shell_object_text("https://orvanel.app", "https://orvanel.app/chat", "0.3.3"),
              R"({"atelier":true,"download":true,"origin":"https://orvanel.app",)"
              R"("platform":"desktop","relay":true,"start":"https://orvanel.app/chat",)"
              R"("version":"0.3.3"})");
}

TEST(ShellValues, EscapesStringsAsJsonRequires) {
    std::string text = shell_object_text("https://a.example/\"q\"\\", "s", "1.0.0");
    EXPECT_NE(text.find(R"("origin":"https://a.example/\"q\"\\")"), std::string::npos) << text;
}

TEST(ShellValues, ScriptFreezesTheObjectAndFixesTheGlobal) {
    EXPECT_EQ(shell_script(R"({"a":1})"),
              R"(Object.defineProperty(window, "__ovShell", {value: Object.freeze({"a":1}), )"
              R"(writable: false, configurable: false, enumerable: true});)");
}

TEST(ShellValues, UserAgentEndsWithTheProductToken) {
    EXPECT_EQ(user_agent("0.3.3"),
              "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0 Orvanel/0.3.3 (desktop)");
}

}  // namespace
}  // namespace orvanel::shell
