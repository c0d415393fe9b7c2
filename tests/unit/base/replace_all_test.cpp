/*
 * Checks replace_all's single pass from left to right.
 */
#include <gtest/gtest.h>

#include "base/text.h"

namespace orvanel {
namespace {

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningTheReplacement) {
    EXPECT_EQ(replace_all("a{x}b{x}", "{x}", "1"), "a1b1");
    EXPECT_EQ(replace_all("{x}", "{x}", "{x}{x}"), "{x}{x}");
    // The first two letters match and are consumed; the third alone cannot match.
    EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replace_all("none here", "{x}", "1"), "none here");
    EXPECT_EQ(replace_all("", "{x}", "1"), "");
}

}  // namespace
}  // namespace orvanel
