/*
 * Checks how a download gets its file name, from the parts of the URL path, hint and media type to
 * a name not yet taken in the target folder. A table drives pick_file_name with one row per rule,
 * and the smaller tests after it pin down the steps it shares its results with: folding to plain
 * letters, finding the extension and numbering a taken name. Only the last group touches the disk,
 * in a temporary folder of its own.
 */
#include "atelier/jobs/naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "system/unicode.h"

namespace orvanel::atelier {
namespace {

struct NamingCase {
    std::string url_path;
    // No value means that no hint was given. A hint that is empty or only white space gives way to
    // the path, but one like "---", which is text that folds to nothing, does not: it ends as
    // "fichier".
    std::optional<std::string> hint;
    // Adds an extension only where the name has no recognised one: notes.md stays as it is under
    // text/plain, while photo.jpeg2000 under image/jpeg becomes photo-jpeg2000.jpg.
    std::string media_type;
    std::string expected;
};

// GoogleTest finds this by the argument's namespace and prints a failing row with it instead of
// its raw bytes. "(none)" keeps a missing hint apart from an empty one.
std::ostream& operator<<(std::ostream& out, const NamingCase& c) {
    return out << "path=" << c.url_path << " hint=" << (c.hint ? *c.hint : "(none)")
               << " type=" << c.media_type;
}

// These three strings stand around the cut at 120 characters: 130 is well over it, 119 puts the
// next character right on it, and 120 is what remains. The table below joins them while it is
// initialised, so they must stay defined above it.
const std::string k130 = std::string(130, 'a');
const std::string k119 = std::string(119, 'a');
const std::string k120 = std::string(120, 'a');

// In the first row the last path segment is percent-decoded, É and é fold to e, spaces become
// dashes and the extension is lower-cased. A path that ends in a slash has an empty last segment
// and falls back to "fichier". The cut comes before the extension is looked for: 130 letters and
// ".pdf" without a media type leave 120 letters and no extension.
const NamingCase kCases[] = {
    {"/docs/Rapport%20Annuel%20%C3%89t%C3%A9.PDF", std::nullopt, "application/pdf",
     "rapport-annuel-ete.pdf"},
    {"/download", "Œuvres complètes", "text/plain", "oeuvres-completes.txt"},
    {"/a/Report.pdf", " \t ", "", "report.pdf"},
    {"/a/Report.pdf", "", "", "report.pdf"},
    {"/a/Report.pdf", "\xE3\x80\x80", "", "report.pdf"},  // ideographic space only
    {"/files/a.bin", "../../x.pdf", "", "x.pdf"},
    {"/files/a.bin", "..\\..\\x.pdf", "", "x.pdf"},
    {"/", std::nullopt, "image/png", "fichier.png"},
    {"/", std::nullopt, "application/octet-stream", "fichier"},
    {"", std::nullopt, "text/csv", "fichier.csv"},
    {"/.htaccess", std::nullopt, "text/plain", "htaccess.txt"},
    {"/.htaccess", std::nullopt, "", "htaccess"},
    {"/archive.tar.gz", std::nullopt, "", "archive-tar.gz"},
    {"/photo.jpeg2000", std::nullopt, "image/jpeg", "photo-jpeg2000.jpg"},
    {"/notes.md", std::nullopt, "text/plain", "notes.md"},
    {"/x", "rapport.pdf ", "application/pdf", "rapport-pdf.pdf"},
    {"/100%", std::nullopt, "", "100"},
    {"/a%2", std::nullopt, "", "a-2"},
    {"/%41%6a", std::nullopt, "", "aj"},
    {"/" + k130 + ".pdf", std::nullopt, "application/pdf", k120 + ".pdf"},
    {"/" + k130 + ".pdf", std::nullopt, "", k120},
    {"/" + k119 + "%20bcd", std::nullopt, "", k119},  // the cut ends on a dash
    {"/" + k119 + ".pdf", std::nullopt, "application/pdf", k119 + "..pdf"},  // cut after the dot
    {"/PHOTO.JPG", std::nullopt, "image/png", "photo.jpg"},
    {"/.pdf", std::nullopt, "", "pdf"},
    {"/a.pdf", "---", "", "fichier"},
    {"/x", "---.PDF", "", "fichier.pdf"},
    {"/Stra%C3%9Fe", std::nullopt, "", "strasse"},
    {"/%C3%86sop%20%C5%92uvre%20%C3%BF", std::nullopt, "", "aesop-oeuvre-y"},
    {"/%C3%B0%C3%BE%C3%B7x", std::nullopt, "", "x"},    // eth, thorn and division sign separate
    {"/%E2%84%AA", std::nullopt, "", "k"},              // Kelvin sign lower-cases to k
    {"/%C4%B0stanbul", std::nullopt, "", "i-stanbul"},  // full mapping: i + combining dot
    {"/%E1%BA%9E%C5%B8", std::nullopt, "", "ssy"},      // capital sharp s, Y with diaeresis
    {"/%FFabc%FE", std::nullopt, "", "abc"},            // invalid UTF-8 is a separator
    {"/a%00b", std::nullopt, "", "a-b"},
    {"/x", std::string("a\0b", 3), "", "a-b"},
    {"/r%C3%A9sum%C3%A9.docx", std::nullopt, "", "resume.docx"},
    {"/plain", std::nullopt, "Text/Plain", "plain"},  // the table match is case-sensitive
    {"/data", std::nullopt, "application/json", "data.json"},
    {"/pic", std::nullopt, "image/svg+xml", "pic.svg"},
    {"/a/b/", std::nullopt, "text/html", "fichier.html"},
    {"/v.tar.", std::nullopt, "video/mp4", "v-tar.mp4"},
};

// Runs each row as a test of its own, so that skipping or failing one leaves the others running.
class PickFileName : public testing::TestWithParam<NamingCase> {};

TEST_P(PickFileName, GivesTheExpectedName) {
    const NamingCase& c = GetParam();
#ifdef _WIN32
    // Wine's case table lacks these two simple mappings (the Kelvin sign, the capital sharp s);
    // the cases run wherever the system has them.
    if ((c.url_path == "/%E2%84%AA" && system::lower_case_utf8("\u212A") != "k") ||
        (c.url_path == "/%E1%BA%9E%C5%B8" && system::lower_case_utf8("\u1E9E") != "\u00DF"))
        GTEST_SKIP() << "this system's case table lacks the mapping the case needs";
#endif
    // The view points into the row's own string, which outlives the call.
    const auto hint = c.hint ? std::optional<std::string_view>(*c.hint) : std::nullopt;
    EXPECT_EQ(pick_file_name(c.url_path, hint, c.media_type), c.expected);
}

// Rows are named by their index, so a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, PickFileName, testing::ValuesIn(kCases));

// The number of letters in each group shows that none is lost: six forms of a give six, while æ, œ
// and ß give two each. The capitals ẞ and Ÿ are covered by a row of the table above.
TEST(FoldName, FoldsEveryRowOfTheTable) {
    EXPECT_EQ(fold_name("àáâãäå æ ç èéêë ìíîï ñ òóôõöø ùúûü ýÿ ß œ"),
              "aaaaaa-ae-c-eeee-iiii-n-oooooo-uuuu-yy-ss-oe");
    EXPECT_EQ(fold_name("ÀÁÂÃÄÅ Æ Ç ÈÉÊË ÌÍÎÏ Ñ ÒÓÔÕÖØ ÙÚÛÜ Ý Œ"),
              "aaaaaa-ae-c-eeee-iiii-n-oooooo-uuuu-y-oe");
}

TEST(FoldName, GivesOnlyLowerCaseLettersDigitsAndInnerDashes) {
    // The comma and the three spaces after it make a single dash, and separators at either end
    // make none.
    EXPECT_EQ(fold_name("  Hello,   World!! 42 "), "hello-world-42");
    EXPECT_EQ(fold_name("日本語"), "");
    // Greek letters have no plain form here, even the first one, which only looks like a Latin A.
    EXPECT_EQ(fold_name("ΑΣ"), "");
}

// The case is kept, so DOCX stays DOCX. A dot in a folder's name does not count, and a final dot
// gives an empty extension. The backslash rows are for Windows alone, since elsewhere a backslash
// is an ordinary character in a name.
TEST(Extension, IsTheTextAfterTheLastDotThatDoesNotStartTheName) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/a/rapport.docx", "docx"}, {"/a/rapport.DOCX", "DOCX"},
        {"/a/archive.tar.md", "md"}, {"/a/.md", ""},
        {"/a/.notes.md", "md"},      {"/a/README", ""},
        {"/a/trailing.", ""},        {"/a.b/file", ""},
#ifdef _WIN32
        {"C:\\a.b\\file", ""},       {"C:\\a\\rapport.PDF", "PDF"},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(extension_of(c.path), c.extension) << c.path;
}

class FreeFileName : public testing::Test {
  protected:
    void touch(const std::string& name) { test::write_file(folder_ / name, "x"); }

    test::TempDir folder_;
};

TEST_F(FreeFileName, KeepsAFreeName) {
    EXPECT_EQ(free_file_name(folder_.path(), "rapport.pdf"), "rapport.pdf");
}

// The unnumbered name counts as the first, so numbering starts at 2 and goes on past each taken
// name: with rapport.pdf and rapport-2.pdf there, the next is rapport-3.pdf.
TEST_F(FreeFileName, NumbersBeforeTheExtension) {
    touch("rapport.pdf");
    touch("rapport-2.pdf");
    EXPECT_EQ(free_file_name(folder_.path(), "rapport.pdf"), "rapport-3.pdf");
    touch("archive-tar.gz");
    EXPECT_EQ(free_file_name(folder_.path(), "archive-tar.gz"), "archive-tar-2.gz");
}

TEST_F(FreeFileName, NumbersANameWithoutExtension) {
    touch("fichier");
    EXPECT_EQ(free_file_name(folder_.path(), "fichier"), "fichier-2");
}

TEST_F(FreeFileName, CountsAFolderAsTaken) {
    std::filesystem::create_directory(folder_ / "notes.md");
    EXPECT_EQ(free_file_name(folder_.path(), "notes.md"), "notes-2.md");
}

}  // namespace
}  // namespace orvanel::atelier
