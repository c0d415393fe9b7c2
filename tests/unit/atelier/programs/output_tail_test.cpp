// The tail of a program's output that a failed run answers with.
#include <gtest/gtest.h>

#include <string>

#include "atelier/programs/programs.h"

namespace orvanel::atelier {
namespace {

TEST(OutputTail, LastTwoThousandCharactersAfterTrimming) {
    const std::string head(500, 'h');
    const std::string tail(2000, 't');
    EXPECT_EQ(output_tail(head + tail), tail);
    EXPECT_EQ(output_tail("\n  short message \r\n"), "short message");
    EXPECT_EQ(output_tail(""), "");
    EXPECT_EQ(output_tail(" \n\t "), "");
    std::string accented;
    for (int i = 0; i < 2001; ++i)
        accented += "\xC3\xA9";
    EXPECT_EQ(output_tail(accented).size(), 4000U);  // characters, not bytes
}

}  // namespace
}  // namespace orvanel::atelier
