/*
 * Checks that parse_or_null answers null, not an exception, for malformed text and for nesting
 * beyond kMaxJsonDepth.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanel {
namespace {

// All the opening brackets, then all the closing ones: depth 3 gives "[[[]]]".
std::string nested(int depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(ParseOrNull, RefusesNestingBeyondTheLimitWhateverTheBrackets) {
    // The limit itself is still accepted; one level more is refused.
    EXPECT_TRUE(parse_or_null(nested(kMaxJsonDepth, '[', ']')).is_array());
    EXPECT_TRUE(parse_or_null(nested(kMaxJsonDepth + 1, '[', ']')).is_null());
    // 60,000 levels once ended the process while the answer was written.
    EXPECT_TRUE(parse_or_null(nested(60000, '[', ']')).is_null());

    // The loop includes its upper bound, so this opens kMaxJsonDepth + 1 objects.
    std::string objects;
    for (int i = 0; i <= kMaxJsonDepth; ++i)
        objects += "{\"a\":";
    objects += "1" + std::string(kMaxJsonDepth + 1, '}');
    EXPECT_TRUE(parse_or_null(objects).is_null());
}

TEST(ParseOrNull, BracketsInsideStringsAreText) {
    const std::string text =
        "{\"a\":\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"}";
    // The escaped quote does not end the string, so the braces after it are text too: 500 + 1 +
    // 500 characters.
    const Json parsed = parse_or_null(text);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["a"].get<std::string>().size(), 1001u);
}

TEST(ParseOrNull, TextThatIsNotJsonIsNull) {
    EXPECT_TRUE(parse_or_null("{").is_null());
    EXPECT_TRUE(parse_or_null("").is_null());
    EXPECT_EQ(parse_or_null("{\"ok\":true}")["ok"], true);
}

}  // namespace
}  // namespace orvanel
