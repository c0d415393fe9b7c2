/*
 * Checks reading and ordering of semantic versions. parse_semver gives the parts or nothing, and
 * compare_semver takes two parsed versions, so the ordering tests parse first.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace orvanel {
namespace {

// The dotted parts after "-" and "+" are split into lists and kept as text, numbers included.
TEST(Semver, ReadsEveryPart) {
    auto version = parse_semver("1.22.333-rc.1+build.7");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 22u);
    EXPECT_EQ(version->patch, 333u);
    EXPECT_EQ(version->prerelease, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(version->build, (std::vector<std::string>{"build", "7"}));
}

// A leading zero is fine in build metadata ("+001"), and hyphens may stand anywhere in an
// identifier. The largest number accepted is 2^64 - 1.
TEST(Semver, AcceptsValidForms) {
    for (const char* text :
         {"0.3.3", "0.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-0.3.7", "1.0.0-x-y-z.--", "1.0.0+001",
          "1.0.0-alpha+beta-1", "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(text)) << text;
    }
}

// Leading zeros are refused in the three numbers and in numeric pre-release parts, as are empty
// identifiers and surrounding spaces. 18446744073709551616 is 2^64, one too many.
TEST(Semver, RefusesInvalidForms) {
    for (const char* text : {"", "0.3", "0.3.3.1", "v0.3.3", "01.0.0", "0.03.0", "0.3.03", "1.0.0-",
                             "1.0.0+", "1.0.0-01", "1.0.0-a..b", "1.0.0-a_b", "1.0.0+a+b", " 1.0.0",
                             "1.0.0 ", "1..0", "18446744073709551616.0.0", "-1.0.0", "1.0.0-é"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
}

TEST(Semver, OrdersByPrecedence) {
    // Each version comes strictly before the next one.
    // Pre-release numbers by value whatever their length, numbers before words, words in ASCII
    // order.
    const char* ascending[] = {"1.0.0-0",       "1.0.0-9",          "1.0.0-10",   "1.0.0-10.a",
                               "1.0.0-A",       "1.0.0-a",          "1.0.0-a.0",  "1.0.0-alpha",
                               "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                               "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",      "1.0.1",
                               "1.2.0",         "1.10.0",           "2.0.0"};
    // Compares neighbours only, and both ways round, so that the comparison is also shown to be
    // antisymmetric. A new entry must go in at its place in the order.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = parse_semver(ascending[i]);
        auto higher = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(lower && higher);
        EXPECT_EQ(compare_semver(*lower, *higher), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(compare_semver(*higher, *lower), std::strong_ordering::greater) << ascending[i];
    }
}

TEST(Semver, IgnoresBuildMetadataInPrecedence) {
    EXPECT_EQ(compare_semver(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")),
              std::strong_ordering::equal);
}

}  // namespace
}  // namespace orvanel
