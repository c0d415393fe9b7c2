// The path texts' rules in both styles, on every system: the site's paths are texts, so each
// system's answers can be checked anywhere.
#include "shell/facilities/path_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvanel::shell {
namespace {

constexpr PathStyle kPosix = PathStyle::posix;
constexpr PathStyle kWindows = PathStyle::windows;

// One row of a table: the input is read by the rules of its style and must give exactly the
// expected text.
struct TextCase {
    PathStyle style;
    const char* input;
    const char* expected;
};

// Goes in front of the input in a failure message, because the same input can stand in a table
// once for each style.
std::string style_name(PathStyle style) {
    return style == kPosix ? "posix: " : "windows: ";
}

// A ".." takes away the name before it. With none left, a relative path keeps it and a rooted path
// drops it: "../a/../../b" loses "a" to the second "..", keeps the third and becomes "../../b",
// while "/a/../../b" becomes "/b". Windows results use "/", except behind the "\\?\" prefix, where
// "\" stays. The server and share of a network path act as its root, so ".." cannot remove them.
TEST(PathSyntax, Normalize) {
    const TextCase cases[] = {
        {kPosix, "", "."},
        {kPosix, ".", "."},
        {kPosix, "/", "/"},
        {kPosix, "//", "/"},
        {kPosix, "/a//b/./c/", "/a/b/c"},
        {kPosix, "a/../..", ".."},
        {kPosix, "../a/../../b", "../../b"},
        {kPosix, "/..", "/"},
        {kPosix, "/a/../../b", "/b"},
        {kPosix, "a/./b/../c", "a/c"},
        {kPosix, "./.hidden/", ".hidden"},
        {kPosix, "a\\b/..", "."},  // "\" is part of a name
        {kPosix, "C:/a/..", "C:"},
        {kWindows, "", "."},
        {kWindows, "a\\b/../c\\", "a/c"},
        {kWindows, "C:\\a\\.\\b\\..\\c\\", "C:/a/c"},
        {kWindows, "C:\\", "C:/"},
        {kWindows, "c:/../..", "c:/"},
        {kWindows, "C:", "C:"},
        {kWindows, "C:a\\..\\..", "C:.."},  // the drive's current folder: ".." may leave it
        {kWindows, "\\..\\a", "/a"},
        {kWindows, "\\\\server\\share\\a\\..\\..", "//server/share/"},
        {kWindows, "//server/share", "//server/share"},
        {kWindows, "\\\\?\\C:\\a\\..\\b/c\\", "\\\\?\\C:\\b\\c"},
        {kWindows, "\\\\?\\UNC\\srv\\sh\\x\\..\\..", "\\\\?\\UNC\\srv\\sh\\"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(normalize_path(c.input, c.style), c.expected) << style_name(c.style) << c.input;
    }
}

// Windows needs a drive with a separator after it, or a server and share. A leading "/" alone
// still depends on the current drive there, though it is enough in the posix style.
TEST(PathSyntax, IsAbsolute) {
    for (const char* path : {"/", "/x", "//x"}) {
        EXPECT_TRUE(is_absolute_path(path, kPosix)) << path;
    }
    for (const char* path : {"", "x", "./x", "C:/x", "\\x"}) {
        EXPECT_FALSE(is_absolute_path(path, kPosix)) << path;
    }
    for (const char* path : {"C:/", "C:\\x", "z:/x", "//server/share", "\\\\server\\share\\x",
                             "\\\\?\\C:\\x", "\\\\?\\UNC\\srv\\sh\\x"}) {
        EXPECT_TRUE(is_absolute_path(path, kWindows)) << path;
    }
    // The current drive's root, a drive's current folder, and what is no drive at all.
    for (const char* path : {"", "x", "/x", "\\x", "C:", "C:x", "1:/x", "ab:/x"}) {
        EXPECT_FALSE(is_absolute_path(path, kWindows)) << path;
    }
}

// Joining puts the texts one after another and normalizes the result, so a later "/b/" is just
// another name. Resolving starts again at a part that is absolute.
TEST(PathSyntax, JoinAndResolve) {
    // The joined text is "/a/b/../c/d.txt", in which ".." takes "b" away.
    EXPECT_EQ(join_paths({"/a/b", "../c", "d.txt"}, kPosix), "/a/c/d.txt");
    EXPECT_EQ(join_paths({"a", "", "/b/"}, kPosix), "a/b");
    EXPECT_EQ(join_paths({}, kPosix), ".");
    EXPECT_EQ(join_paths({"C:\\a", "b", "..\\c"}, kWindows), "C:/a/c");
    // The prefix of the first part decides the separator for the whole result, so the "/" in "b/c"
    // turns into "\".
    EXPECT_EQ(join_paths({"\\\\?\\C:\\a", "b/c"}, kWindows), "\\\\?\\C:\\a\\b\\c");

    struct ResolveCase {
        PathStyle style;
        const char* base;
        std::vector<std::string> parts;
        const char* expected;
    };
    // A Windows part may replace only some of what came before. "\tmp" keeps the drive and drops
    // the folders, giving "C:/tmp/a"; "c:sub" names the base's own drive in another case and
    // continues from the base; "D:sub" names another drive and starts at that drive's root. After
    // "//srv/sh/a", the part "/b" goes back to the share's root.
    const ResolveCase cases[] = {
        {kPosix, "/home/u", {"docs", "../x"}, "/home/u/x"},
        {kPosix, "/home/u", {"docs", "/etc", "a"}, "/etc/a"},
        {kPosix, "/home/u", {}, "/home/u"},
        {kPosix, "/home/u", {"C:\\x"}, "/home/u/C:\\x"},
        {kWindows, "C:/Users/u", {"docs", "..\\x"}, "C:/Users/u/x"},
        {kWindows, "C:/Users/u", {"docs", "D:\\x", "y"}, "D:/x/y"},
        {kWindows, "C:/Users/u", {"\\tmp", "a"}, "C:/tmp/a"},
        {kWindows, "C:/Users/u", {"c:sub"}, "C:/Users/u/sub"},
        {kWindows, "C:/Users/u", {"D:sub"}, "D:/sub"},
        {kWindows, "C:/Users/u", {"//srv/sh/a", "/b"}, "//srv/sh/b"},
        {kWindows, "\\\\?\\C:\\w", {"a/b"}, "\\\\?\\C:\\w\\a\\b"},
        {kWindows, "\\\\?\\C:\\w", {"/x"}, "\\\\?\\C:\\x"},
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(resolve_paths(c.base, c.parts, c.style), c.expected)
            << style_name(c.style) << c.base;
    }
}

TEST(PathSyntax, PartsOfAPath) {
    // The text is cut, not normalized, so "C:\a\b" keeps its backslashes. Separators at the end
    // are passed over first, which makes "/a/b/" answer "/a" like "/a/b". A root is its own
    // folder, and a name without a folder answers ".".
    const TextCase dirnames[] = {
        {kPosix, "/a/b", "/a"},
        {kPosix, "/a/b/", "/a"},
        {kPosix, "/a", "/"},
        {kPosix, "/", "/"},
        {kPosix, "a", "."},
        {kPosix, "", "."},
        {kPosix, "a//b", "a"},
        {kPosix, "//a", "/"},
        {kPosix, "a\\b", "."},
        {kWindows, "C:\\a\\b", "C:\\a"},  // as written
        {kWindows, "C:/a", "C:/"},
        {kWindows, "C:/", "C:/"},
        {kWindows, "C:a", "C:"},
        {kWindows, "\\a", "\\"},
        {kWindows, "a\\b", "a"},
        {kWindows, "//srv/sh/a", "//srv/sh/"},
        {kWindows, "//srv/sh", "//srv/sh"},
        {kWindows, "\\\\?\\C:\\a\\b.md", "\\\\?\\C:\\a"},
        {kWindows, "\\\\?\\C:\\a", "\\\\?\\C:\\"},
    };
    for (const TextCase& c : dirnames) {
        EXPECT_EQ(dirname_of(c.input, c.style), c.expected) << style_name(c.style) << c.input;
    }
    // A root or a share has no name and gives an empty text. A drive is not part of the name, so
    // "C:b" gives "b".
    const TextCase basenames[] = {
        {kPosix, "/a/b.txt", "b.txt"},
        {kPosix, "/a/b/", "b"},
        {kPosix, "/", ""},
        {kPosix, "b", "b"},
        {kPosix, "", ""},
        {kPosix, "/a/.env", ".env"},
        {kPosix, "a\\b", "a\\b"},
        {kWindows, "C:\\a\\b.txt", "b.txt"},
        {kWindows, "C:/", ""},
        {kWindows, "C:b", "b"},
        {kWindows, "//srv/sh/", ""},
        {kWindows, "\\\\?\\C:\\a\\b.md\\", "b.md"},
    };
    for (const TextCase& c : basenames) {
        // The empty suffix leaves the name whole; the checks below cover taking one off.
        EXPECT_EQ(basename_of(c.input, {}, c.style), c.expected) << style_name(c.style) << c.input;
    }
    EXPECT_EQ(basename_of("/a/b.txt", ".txt", kPosix), "b");
    EXPECT_EQ(basename_of("/a/.txt", ".txt", kPosix), ".txt");  // nothing would be left
    EXPECT_EQ(basename_of("/a/b.txt", ".md", kPosix), "b.txt");
    EXPECT_EQ(basename_of("C:\\a\\b.txt", ".txt", kWindows), "b");
    // The extension is what follows the last dot of the last name. A dot that begins the name does
    // not count, so ".profile" has none, and neither does "C:.x", whose name is ".x" once the
    // drive is off. Dots in folder names are ignored.
    const TextCase extensions[] = {
        {kPosix, "a.tar.gz", "gz"},   {kPosix, "/x/.profile", ""},
        {kPosix, "a.", ""},           {kPosix, "a", ""},
        {kPosix, "/x.d/a", ""},       {kPosix, "/x/b.MD/", "MD"},
        {kWindows, "C:\\x.d\\a", ""}, {kWindows, "C:\\a.tar.gz", "gz"},
        {kWindows, "C:.x", ""},
    };
    for (const TextCase& c : extensions) {
        EXPECT_EQ(extname_of(c.input, c.style), c.expected) << style_name(c.style) << c.input;
    }
}

}  // namespace
}  // namespace orvanel::shell
