#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/path_text.h"

namespace orvanel::system {
namespace {

TEST(PathText, TurnsUtf8TextIntoTheSystemsUtf16Names) {
    EXPECT_EQ(path_from_utf8("C:\\Users\\Ana\\Café\\été.txt").wstring(),
              L"C:\\Users\\Ana\\Caf\u00e9\\\u00e9t\u00e9.txt");
    EXPECT_EQ(path_from_utf8("\xF0\x9F\x93\x84.md").wstring(), L"\U0001F4C4.md");
    EXPECT_EQ(path_from_utf8("").wstring(), L"");
}

TEST(PathText, SplitsASearchListAtSemicolonsOutsideQuotes) {
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(split_path_list("C:\\Windows\\system32;D:\\tools"),
              (Paths{"C:\\Windows\\system32", "D:\\tools"}));
    // A colon is part of a drive letter here, not a separator.
    EXPECT_EQ(split_path_list("C:\\bin"), (Paths{"C:\\bin"}));
    EXPECT_EQ(split_path_list(";C:\\bin;"), (Paths{"", "C:\\bin", ""}));
    EXPECT_EQ(split_path_list(""), (Paths{""}));
    // A folder whose name holds ';' is quoted; the quotes are no part of it.
    EXPECT_EQ(split_path_list("\"C:\\a;b\";D:\\c"), (Paths{"C:\\a;b", "D:\\c"}));
    EXPECT_EQ(split_path_list("C:\\x\"y;z\"w"), (Paths{"C:\\xy;zw"}));
}

}  // namespace
}  // namespace orvanel::system
