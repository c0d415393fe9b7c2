#include "base/base64.h"

#include <gtest/gtest.h>

namespace orvanel {
namespace {

TEST(Base64, DecodesExactEncodings) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"AP8A", std::string_view("\0\xff\0", 3)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, bytes] : cases) {
        const auto decoded = decode_base64(text);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

// Each refused text would decode under a lenient reader: refusing them keeps one encoding per
// byte sequence.
TEST(Base64, RefusesAnythingButAnExactEncoding) {
    for (const std::string_view text : {
             "YQ",        // no padding
             "YQ=",       // short padding
             "YQ===",     // too much padding
             "Y===",      // a lone character
             "YR==",      // unused bits set
             "YWJ=",      // unused bits set
             "YW=j",      // padding inside
             "YW Jj",     // white space
             "YWJj\n",    // a line feed
             "YW-_",      // the URL-safe alphabet
             "YWJj====",  // a padding-only group
         }) {
        EXPECT_FALSE(decode_base64(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace orvanel
