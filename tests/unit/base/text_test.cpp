#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"

namespace orvanel {
namespace {

// A sequence that began validly and broke off gives one U+FFFD; bytes that can never form a valid
// sequence give one each.
TEST(RepairUtf8, ReplacesEachMaximalInvalidSubpart) {
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xFF", fffd},
        {"a\x80z", "a" + fffd + "z"},
        {"\xE2\x82", fffd},                               // truncated 3-byte sequence: one U+FFFD
        {"\xE2\x82(", fffd + "("},                        // broken off before a valid byte
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate: each byte replaced
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},         // emoji kept
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"\xC0\xAF", fffd + fffd},                        // overlong
    };
    for (const auto& c : cases)
        EXPECT_EQ(repair_utf8(c.in), c.out) << c.in;
}

TEST(TrimUnicode, TrimsUnicodeWhiteSpaceOnly) {
    EXPECT_EQ(trim_unicode(" \t\r\n a b \n"), "a b");
    EXPECT_EQ(trim_unicode("\xC2\xA0x\xE3\x80\x80"), "x");      // no-break space, ideographic space
    EXPECT_EQ(trim_unicode("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");  // zero-width space is not white
    EXPECT_EQ(trim_unicode(" \n "), "");
}

// The two-letter cut of a five-byte text is three bytes long, and a count beyond the length gives
// the whole text.
TEST(Scalars, CountUnicodeScalarsNotBytes) {
    EXPECT_EQ(first_scalars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
    EXPECT_EQ(last_scalars("\xC3\xA9t\xC3\xA9", 2), "t\xC3\xA9");
    EXPECT_EQ(last_scalars("ab", 5), "ab");
}

// Keys come out sorted by byte, so "B" precedes "a"; the slash and the accented letter are written
// unescaped.
TEST(JsonText, CompactSortedSlashAndUtf8Kept) {
    Json value = Json::object();
    value["z"] = 1;
    value["a"] = "x/y \xC3\xA9 \"q\"";
    value["B"] = Json::array({true, nullptr});
    EXPECT_EQ(to_json_text(value), "{\"B\":[true,null],\"a\":\"x/y \xC3\xA9 \\\"q\\\"\",\"z\":1}");
}

// A stray byte, as a file name may hold, is replaced while writing.
TEST(JsonText, InvalidUtf8NeverThrows) {
    Json value = Json::object();
    value["path"] = std::string("a\xFFz");
    EXPECT_EQ(to_json_text(value), "{\"path\":\"a\xEF\xBF\xBDz\"}");
}

// "~" is 7E and the accented key begins with C3, so the insertion order is reversed.
TEST(JsonText, KeysInByteOrderBeyondAscii) {
    Json value = Json::object();
    value["\xC3\xA9"] = 1;  // U+00E9 sorts after every ASCII key
    value["~"] = 2;
    EXPECT_EQ(to_json_text(value), "{\"~\":2,\"\xC3\xA9\":1}");
}

// A cut text keeps whole characters and says it was cut; bytes cut in the middle of a character,
// or invalid ones, come back repaired.
TEST(CutText, KeepsTheFirstCharactersWhole) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"abcd", "abc\u2026"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\u2026"},
        {"a\xFF", "a\xEF\xBF\xBD"},
        {std::string(64 << 20, 'a'), "aaa\u2026"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_text(c.text, 3), c.expected) << c.text.substr(0, 16);
    }
}

}  // namespace
}  // namespace orvanel
