// The folder scope's paths on Windows: the canonical form is the system's final path name (its
// letter case, without the verbatim prefix), and the scope's checks work on it.
#include <gtest/gtest.h>

#include <filesystem>

#include "scope/folder_scope.h"
#include "support/temp_dir.h"
#include "system/path_text.h"

namespace orvanel::scope {
namespace {

namespace fs = std::filesystem;

class PathsWindows : public ::testing::Test {
  protected:
    test::TempDir temp;
};

TEST_F(PathsWindows, ResolveExistingGivesTheFinalName) {
    test::write_file(temp.path() / "Picked/Notes.md", "x");
    // Spelled in other letter cases, with "." and "..", and with forward slashes.
    const std::string spelled = system::path_to_utf8(temp.path()) + "/picked/./x/../NOTES.md";
    // Makes x a real folder, so that "x/.." in the spelling steps into something that exists and
    // back out.
    fs::create_directories(temp.path() / "Picked/x");
    const auto resolved = resolve_existing(spelled);
    ASSERT_TRUE(resolved) << resolved.error();
    const std::string text = system::path_to_utf8(*resolved);
    EXPECT_TRUE(resolved->is_absolute()) << text;
    // The expected text starts from the canonical temp folder, as that folder's own path may be
    // spelled differently; the rest must show the letter case on disk, not that of the request.
    EXPECT_EQ(text, system::path_to_utf8(fs::canonical(temp.path())) + "\\Picked\\Notes.md");
    // A name with nothing behind it is refused, not handed back as spelled.
    EXPECT_FALSE(resolve_existing(spelled + ".missing"));
}

TEST_F(PathsWindows, ResolveNewAppendsTheMissingFoldersToTheResolvedOne) {
    fs::create_directories(temp.path() / "Picked");
    const auto resolved =
        resolve_new(system::path_to_utf8(temp.path()) + "\\picked\\new\\deeper\\out.docx");
    ASSERT_TRUE(resolved) << resolved.error();
    const std::string text = system::path_to_utf8(*resolved);
    // Only Picked exists, so only it changes from "picked" to its case on disk; new, deeper and
    // out.docx keep the request's spelling.
    EXPECT_EQ(text,
              system::path_to_utf8(fs::canonical(temp.path())) + "\\Picked\\new\\deeper\\out.docx");
}

TEST_F(PathsWindows, TheScopeAllowsWhatIsBelowAPick) {
    test::write_file(temp.path() / "Picked/sub/a.md", "x");
    test::write_file(temp.path() / "Other/b.md", "x");
    FolderScope scope;
    // The pick is given in temp's spelling while is_allowed gets resolved paths, so the two forms
    // have to meet.
    ASSERT_TRUE(scope.add_pick(temp.path() / "Picked", PickKind::folder_recursive));
    const auto inside = resolve_existing(system::path_to_utf8(temp.path() / "Picked/sub/a.md"));
    const auto outside = resolve_existing(system::path_to_utf8(temp.path() / "Other/b.md"));
    // Both files exist and must resolve, so the refusal below comes from the scope and not from a
    // missing file.
    ASSERT_TRUE(inside && outside);
    EXPECT_TRUE(scope.is_allowed(*inside)) << system::path_to_utf8(*inside);
    EXPECT_FALSE(scope.is_allowed(*outside));
    const auto entry = open_scoped_entry(*inside, scope.folder_check());
    ASSERT_TRUE(entry) << entry.error().message();
    EXPECT_EQ(entry->name, "a.md");
}

}  // namespace
}  // namespace orvanel::scope
