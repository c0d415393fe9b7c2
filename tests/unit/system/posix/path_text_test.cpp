/*
 * Checks that UTF-8 text becomes a native path byte for byte, even when its bytes are not valid
 * UTF-8, and that a colon-separated list splits into paths.
 */
#include "system/path_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanel::system {
namespace {

TEST(PathText, KeepsTheBytesOfUtf8TextAndOfNamesThatAreNotUtf8) {
    for (const std::string text : {"/home/ana/Café/été.txt", "relative/ünï", "bad\xFF\xFEname", ""})
        EXPECT_EQ(path_from_utf8(text).native(), text);
}

TEST(PathText, SplitsASearchListAtTheSystemsSeparator) {
    using Paths = std::vector<std::filesystem::path>;
    EXPECT_EQ(split_path_list("/usr/local/bin:/usr/bin"), (Paths{"/usr/local/bin", "/usr/bin"}));
    EXPECT_EQ(split_path_list("/bin"), (Paths{"/bin"}));
    // An empty piece is kept as an empty path, so two separators give three entries.
    EXPECT_EQ(split_path_list(":/bin:"), (Paths{"", "/bin", ""}));
    EXPECT_EQ(split_path_list(""), (Paths{""}));
}

}  // namespace
}  // namespace orvanel::system
