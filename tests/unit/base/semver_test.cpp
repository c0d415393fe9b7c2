#include "base/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanel {
namespace {

Semver parsed(const std::string& text) {
    const auto version = parse_semver(text);
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(Semver{});
}

TEST(Semver, ReadsTheThreeNumbersAndThePreRelease) {
    const Semver version = parsed("10.20.3-rc.1+build.5");
    EXPECT_EQ(version.major, 10u);
    EXPECT_EQ(version.minor, 20u);
    EXPECT_EQ(version.patch, 3u);
    EXPECT_EQ(version.prerelease, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(version.build, (std::vector<std::string>{"build", "5"}));
}

TEST(Semver, RefusesWhatTheGrammarDoesNotAllow) {
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "v1.2.3",
                             "1.2.3-", "1.2.3-rc..1", "1.2.3-01", "1.2.3+", "1.2.3+a..b",
                             "1.2.3-rc_1", " 1.2.3", "1.2.-3", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(text).has_value()) << text;
    }
    for (const char* text : {"0.0.0", "1.2.3-0", "1.2.3-0a", "1.2.3-x-y.z--", "1.2.3+001",
                             "1.2.3-rc.1+exp.sha.5114f85", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(text).has_value()) << text;
    }
}

// Each version has strictly higher precedence than the one before it.
TEST(Semver, PrecedenceFollowsTheSemanticVersionOrder) {
    const std::vector<std::string> ascending = {
        "0.3.2",      "0.3.3-alpha",  "0.3.3-alpha.1", "0.3.3-alpha.beta",
        "0.3.3-beta", "0.3.3-beta.2", "0.3.3-beta.11", "0.3.3-rc.1",
        "0.3.3",      "0.3.4",        "0.4.0-0",       "0.4.0-9",
        "0.4.0-10",   "0.4.0-10.a",   "0.4.0-A",       "0.4.0-a",
        "0.4.0",      "0.10.0",       "1.0.0",         "18446744073709551615.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const Semver lower = parsed(ascending[i]);
        const Semver higher = parsed(ascending[i + 1]);
        EXPECT_EQ(compare_semver(lower, higher), std::strong_ordering::less)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_EQ(compare_semver(higher, lower), std::strong_ordering::greater)
            << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(Semver, BuildMetadataTakesNoPartInPrecedence) {
    EXPECT_EQ(compare_semver(parsed("1.0.0+a"), parsed("1.0.0+b")), std::strong_ordering::equal);
    EXPECT_EQ(compare_semver(parsed("1.0.0-rc.1+x"), parsed("1.0.0-rc.1")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace orvanel
