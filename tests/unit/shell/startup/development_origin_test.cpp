#include "shell/startup/development_origin.h"

#include <gtest/gtest.h>

namespace orvanel::shell {
namespace {

TEST(DevelopmentOrigin, TakesAnHttpOrHttpsOriginAsTheProductWouldHaveItBuiltIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:5173/", "http://localhost:5173"},
        {"HTTPS://Example.COM", "https://example.com"},
        {"https://example.com:443", "https://example.com"},
        {"http://[::1]:3000", "http://[::1]:3000"},
    };
    for (const auto& [argument, origin] : cases) {
        auto taken = development_origin(argument);
        ASSERT_TRUE(taken) << argument << ": " << taken.error();
        EXPECT_EQ(*taken, origin) << argument;
    }
}

TEST(DevelopmentOrigin, RefusesWhatIsNoOriginAndSaysWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "is not an absolute address"},
        {"127.0.0.1:8080", "is not an absolute address"},
        {"localhost:8080", "is not an http or https address"},
        {"localhost", "is not an absolute address"},
        {"file:///home/me/site", "is not an http or https address"},
        {"ftp://example.com", "is not an http or https address"},
        {"javascript:alert(1)", "is not an http or https address"},
        {"http://example.com/app", "is more than an origin"},
        {"http://example.com/?debug", "is more than an origin"},
        {"http://example.com/#top", "is more than an origin"},
        {"http://me:secret@example.com", "carries a user name or password"},
        {"http://exa mple.com", "is not an absolute address"},
    };
    for (const auto& [argument, why] : cases) {
        auto taken = development_origin(argument);
        ASSERT_FALSE(taken) << argument << " was taken as " << *taken;
        EXPECT_NE(taken.error().find(why), std::string::npos) << argument << ": " << taken.error();
    }
}

TEST(DevelopmentOrigin, TheTitleNamesTheCopyAndItsOrigin) {
    EXPECT_EQ(development_title("Orvanel", "http://127.0.0.1:8080"),
              "Orvanel (development copy of http://127.0.0.1:8080)");
}

}  // namespace
}  // namespace orvanel::shell
