// What the program runner keeps of a stream: all of a short one; of a long one what its callers
// read (the first line, the last words) within a fixed size, fed in any pieces.
#include "system/kept_output.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanel::system {
namespace {

std::string kept_of(const std::string& stream, std::size_t piece) {
    KeptOutput kept;
    for (std::size_t at = 0; at < stream.size(); at += piece)
        kept.add(std::string_view(stream).substr(at, piece));
    return std::move(kept).take();
}

constexpr std::size_t kMost = kKeptHead + 2 * kKeptTail;

TEST(KeptOutput, WhatCallersReadStaysWithinAFixedSize) {
    const std::string mib(1 << 20, 'x');
    const std::string blanks(1 << 20, '\n');
    struct Case {
        const char* name;
        std::string stream;
        std::string starts;  // the kept text begins with this
        std::string ends;    // and ends with this
        std::size_t size;    // 0: at most kMost
    };
    const std::string kept_run(kKeptBlankRun, '\n');
    // Joined before the table: mingw's g++ 12 warns falsely about concatenations inside it.
    const std::string long_text = "first line\n" + mib + mib + "last words\n";
    const std::string then_blanks = "v 1\n" + mib + "last words" + blanks;
    const std::string blanks_first = blanks + "v 2\n" + mib;
    const std::string blank_runs = "a" + blanks + "b";
    const Case cases[] = {
        {"short", "tool 1.0\n", "tool 1.0\n", "", 9},
        {"fits whole", std::string(kMost, 'a'), "", "", kMost},
        {"long", long_text, "first line\n", "xlast words\n", 0},
        {"last words then blank lines", then_blanks, "v 1\n", "xlast words" + kept_run, 0},
        {"blank lines before the first", blanks_first, kept_run + "v 2\n", "", 0},
        {"blank runs squeezed", blank_runs, "a" + kept_run + "b", "", kKeptBlankRun + 2},
        {"spaces in a short text kept", "a \t b\r\n", "a \t b\r\n", "", 7},
    };
    for (const Case& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, c.stream.size()}) {
            if (piece == 1 && c.stream.size() > 4 * kMost)
                continue;  // byte by byte only where it stays quick
            const std::string kept = kept_of(c.stream, piece);
            EXPECT_TRUE(kept.starts_with(c.starts)) << c.name << " piece " << piece;
            EXPECT_TRUE(kept.ends_with(c.ends)) << c.name << " piece " << piece;
            if (c.size != 0)
                EXPECT_EQ(kept.size(), c.size) << c.name << " piece " << piece;
            else
                EXPECT_LE(kept.size(), kMost) << c.name << " piece " << piece;
        }
    }
}

// The kept tail never starts inside a character, so only the seam can hold a broken one.
TEST(KeptOutput, TheTailStartsOnACharacter) {
    std::string accents;
    for (std::size_t i = 0; i < kMost; ++i)
        accents += "\xC3\xA9";
    for (const std::string& lead : {std::string(), std::string("a")}) {
        const std::string kept =
            kept_of(lead + std::string(kKeptHead - lead.size(), 'h') + accents, 4093);
        const std::string tail = kept.substr(kKeptHead);
        ASSERT_FALSE(tail.empty());
        EXPECT_EQ(static_cast<unsigned char>(tail.front()), 0xC3u) << lead;
        EXPECT_TRUE(tail.ends_with("\xC3\xA9"));
    }
}

}  // namespace
}  // namespace orvanel::system
