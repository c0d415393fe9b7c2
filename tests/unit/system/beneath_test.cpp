#include "system/beneath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "link_maker.h"
#include "support/temp_dir.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;
using test::LinkKind;
using test::make_link;
using test::read_file;
using test::TempDir;
using test::write_file;

// Sorted relative paths, written with forward slashes on every platform so that expected lists
// need only one spelling. Linked folders are listed but not entered.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// A check that refuses nothing, for removals where the visited paths do not matter.
const EntryCheck kAll = [](const fs::path&) { return true; };

// A folder "base" with links that lead out of it, beside the folder "outside" they lead to.
class Beneath : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(temp / "base/a.txt", "a");
        write_file(temp / "base/sub/b.txt", "b");
        write_file(temp / "outside/secret.txt", "secret");
        // The chain stops at the first link that cannot be made, so "links" is true only if all
        // four exist. A failure is no test failure; it only leads to skips.
        links = make_link(temp / "outside", temp / "base/door", LinkKind::folder) &&
                make_link(temp / "outside/secret.txt", temp / "base/leak", LinkKind::file) &&
                make_link(temp / "outside/new.txt", temp / "base/dangling", LinkKind::file) &&
                // a link that stays inside
                make_link(temp / "base/sub", temp / "base/near", LinkKind::folder);
        // The base is opened through the function family under test, so a fault there shows up in
        // SetUp and keeps the test bodies from running.
        auto opened = open_without_links(temp / "base", OpenIntent::folder);
        ASSERT_TRUE(opened) << opened.error().message();
        // Moves the descriptor into the fixture, which then holds it for the whole test.
        base = std::move(*opened);
    }

    TempDir temp;
    Descriptor base;
    bool links = false;  // whether this system made the links above
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body and
// not in a helper. Checks placed before it have already run and still count.
#define SKIP_WITHOUT_LINKS() \
    if (!links)              \
    GTEST_SKIP() << "this system makes no links (Wine 8 makes no reparse points)"

// One row for expect_opens: a path relative to the base, what it is opened for, and the expected
// error.
struct OpenCase {
    const char* relative;
    OpenIntent intent;
    std::errc error;  // {}: opens
};

// Runs each row through both forms of opening. A row that opens although it should not ends this
// helper early through ASSERT_FALSE, but the calling test goes on after it.
void expect_opens(const Descriptor& base, const std::vector<OpenCase>& cases) {
    for (const auto& c : cases) {
        for (const bool by_steps : {false, true}) {
            const auto opened = by_steps ? open_beneath_by_steps(base.get(), c.relative, c.intent)
                                         : open_beneath(base.get(), c.relative, c.intent);
            const std::string label = std::string(c.relative) + (by_steps ? " by steps" : "");
            // An empty errc has the value 0 and means that the open should succeed.
            if (c.error == std::errc{}) {
                EXPECT_TRUE(opened) << label << ": " << opened.error().message();
            } else {
                ASSERT_FALSE(opened) << label;
                EXPECT_EQ(opened.error(), c.error) << label << ": " << opened.error().message();
            }
        }
    }
}

TEST_F(Beneath, BothWaysOpenPlainNamesAndRefuseClimbs) {
    // The empty path stands for the base itself. "sub/../../outside" goes one level down and two
    // up, so it is refused as a climb like the plain "../outside". "a.txt/x" fails because a file
    // stands where a folder is needed, and write_new on "a.txt" because the name is already taken.
    expect_opens(
        base, {
                  {"a.txt", OpenIntent::read, {}},
                  {"sub/b.txt", OpenIntent::read, {}},
                  {"sub/b.txt", OpenIntent::entry, {}},
                  {"sub", OpenIntent::folder, {}},
                  {"", OpenIntent::folder, {}},
                  {"../outside/secret.txt", OpenIntent::read, std::errc::cross_device_link},
                  {"sub/../../outside/secret.txt", OpenIntent::read, std::errc::cross_device_link},
                  {"missing/x", OpenIntent::read, std::errc::no_such_file_or_directory},
                  {"a.txt/x", OpenIntent::read, std::errc::not_a_directory},
                  {"a.txt", OpenIntent::write_new, std::errc::file_exists},
              });
}

TEST_F(Beneath, BothWaysRefuseLinksOnTheWayAndAtTheEnd) {
    SKIP_WITHOUT_LINKS();
    constexpr auto kLink = std::errc::too_many_symbolic_link_levels;
    // A link is refused both as a folder on the way and as the last part. The entry intent is no
    // exception: it does not return the link itself.
    expect_opens(base, {
                           {"door/secret.txt", OpenIntent::read, kLink},
                           {"leak", OpenIntent::read, kLink},
                           {"leak", OpenIntent::entry, kLink},
                           {"near/b.txt", OpenIntent::read, kLink},  // even one that stays inside
                           {"dangling", OpenIntent::write, kLink},
                           {"door", OpenIntent::folder, kLink},
                           {"door", OpenIntent::entry, kLink},
                       });
    // Follows up the "dangling" row: nothing may have been created at the place the link points
    // to.
    EXPECT_FALSE(fs::exists(temp / "outside/new.txt"));
}

TEST_F(Beneath, CreatesBelowTheFolderOnly) {
    for (const bool by_steps : {false, true}) {
        // write_new refuses existing files, so the second round needs a different name.
        const char* name = by_steps ? "sub/made-by-steps.txt" : "sub/made.txt";
        auto file = by_steps ? open_beneath_by_steps(base.get(), name, OpenIntent::write_new)
                             : open_beneath(base.get(), name, OpenIntent::write_new);
        ASSERT_TRUE(file) << name;
        // write_all returns 0 on success.
        EXPECT_EQ(write_all(file->get(), "x"), 0);
        // Closes the file first, so that reading it back and opening it again do not depend on
        // what an open writer permits to others.
        file->reset();
        EXPECT_EQ(read_file(temp / "base" / name), "x");
        // Contrast with write_new, which gives file_exists for the same name.
        auto again = open_beneath(base.get(), name, OpenIntent::write);
        EXPECT_TRUE(again) << "an existing file opens to write";
    }
}

TEST_F(Beneath, AbsolutePathsAreOpenedWithoutLinks) {
    EXPECT_TRUE(open_without_links(temp / "base/a.txt", OpenIntent::read));
    // There is no base folder to resolve a relative path against, so it is refused even without
    // links on the system.
    EXPECT_FALSE(open_without_links("relative/a.txt", OpenIntent::read));
    // Placed after the checks that need no links, so those run on every system.
    SKIP_WITHOUT_LINKS();
    const auto through_link = open_without_links(temp / "base/door/secret.txt", OpenIntent::read);
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), std::errc::too_many_symbolic_link_levels);
}

TEST_F(Beneath, FoldersAreMadeUpToALink) {
    auto made = make_folders_beneath(base.get(), "sub/new/deeper");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(temp / "base/sub/new/deeper"));
    // Asking again for folders made by the call above succeeds, so callers need not test for them
    // first.
    EXPECT_TRUE(make_folders_beneath(base.get(), "sub/new")) << "what exists is fine";
    const auto over_file = make_folders_beneath(base.get(), "a.txt/x");
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error(), std::errc::not_a_directory);
    SKIP_WITHOUT_LINKS();
    const auto through_link = make_folders_beneath(base.get(), "door/new/deeper");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), std::errc::too_many_symbolic_link_levels);
    // The link comes first in the path; nothing may be made behind it before the refusal.
    EXPECT_FALSE(fs::exists(temp / "outside/new"));
}

TEST_F(Beneath, FolderNamesListsTheEntries) {
    auto sub = open_beneath(base.get(), "sub", OpenIntent::folder);
    ASSERT_TRUE(sub);
    // The name has letters outside ASCII, built from UTF-8 so that it does not depend on the
    // system's code page.
    write_file(temp / fs::path(u8"base/sub/\u00e9t\u00e9.txt"), "e");
    auto names = folder_names(sub->get());
    ASSERT_TRUE(names) << names.error().message();
    std::sort(names->begin(), names->end());
    // Names come back as UTF-8 bytes: each accented letter is the pair C3 A9. "b.txt" sorts first
    // because std::string compares bytes as unsigned, and 62 is below C3.
    EXPECT_EQ(*names, (std::vector<std::string>{"b.txt", "\xC3\xA9t\xC3\xA9.txt"}));
}

// The kinds come from the listing itself: a link is one whatever it leads to, never followed.
TEST_F(Beneath, FolderEntriesTellEachKindAsTheListingGivesIt) {
    auto entries = folder_entries(base.get());
    ASSERT_TRUE(entries) << entries.error().message();
    std::vector<std::pair<std::string, FolderEntry::Kind>> kinds;
    for (const FolderEntry& entry : *entries)
        if (links || entry.kind != FolderEntry::Kind::link)  // Wine may have made some of them
            kinds.emplace_back(entry.name, entry.kind);
    std::sort(kinds.begin(), kinds.end());
    using Kind = FolderEntry::Kind;
    std::vector<std::pair<std::string, Kind>> expected = {{"a.txt", Kind::file},
                                                          {"sub", Kind::folder}};
    if (links) {
        for (const char* link : {"dangling", "door", "leak", "near"})
            expected.emplace_back(link, Kind::link);
        std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(kinds, expected);
}

TEST_F(Beneath, ATreeIsRemoved) {
    write_file(temp / "base/tree/one.txt", "1");
    write_file(temp / "base/tree/deep/two.txt", "2");
    // An empty folder has no file that would lead the walk to it, so it must be visited and
    // removed in its own right.
    fs::create_directories(temp / "base/tree/deep/empty");
    std::vector<std::string> asked;
    const EntryCheck all = [&](const fs::path& below) {
        asked.push_back(below.generic_string());
        return true;
    };
    ASSERT_TRUE(check_tree(base.get(), "tree", all));
    std::sort(asked.begin(), asked.end());
    // The tree's own name is missing from the list, as the check is asked only about what lies
    // below it, in paths relative to it.
    EXPECT_EQ(asked, (std::vector<std::string>{"deep", "deep/empty", "deep/two.txt", "one.txt"}));
    EXPECT_TRUE(fs::exists(temp / "base/tree/one.txt")) << "checking removes nothing";

    ASSERT_TRUE(remove_tree(base.get(), "tree", all));
    EXPECT_FALSE(fs::exists(temp / "base/tree"));
    // A folder beside the tree stays untouched.
    EXPECT_TRUE(fs::exists(temp / "base/sub/b.txt"));
}

TEST_F(Beneath, ATreeIsRemovedWithItsLinksButNotWhatTheyLeadTo) {
    SKIP_WITHOUT_LINKS();
    write_file(temp / "base/tree/one.txt", "1");
    write_file(temp / "base/tree/deep/two.txt", "2");
    // One link sits deep in the tree and one directly below its top, one to a folder and one to a
    // file, so both kinds are met during the walk.
    ASSERT_TRUE(make_link(temp / "outside", temp / "base/tree/deep/door", LinkKind::folder));
    ASSERT_TRUE(make_link(temp / "outside/secret.txt", temp / "base/tree/leak", LinkKind::file));
    const std::vector<std::string> outside = tree_of(temp / "outside");

    std::vector<std::string> asked;
    const EntryCheck all = [&](const fs::path& below) {
        asked.push_back(below.generic_string());
        return true;
    };
    ASSERT_TRUE(check_tree(base.get(), "tree", all));
    std::sort(asked.begin(), asked.end());
    // "deep/door" appears without "deep/door/secret.txt": the walk reports a link and does not
    // enter it.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"deep", "deep/door", "deep/two.txt", "leak", "one.txt"}));
    EXPECT_TRUE(fs::exists(temp / "base/tree/one.txt")) << "checking removes nothing";

    ASSERT_TRUE(remove_tree(base.get(), "tree", all));
    // Looks at the entry itself without following it, so a leftover link would be noticed too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "base/tree")));
    EXPECT_EQ(tree_of(temp / "outside"), outside);
    EXPECT_EQ(read_file(temp / "outside/secret.txt"), "secret");
}

TEST_F(Beneath, AnEntryTheCheckRefusesStopsTheWalk) {
    write_file(temp / "base/tree/keep/kept.txt", "k");
    // Refuses only the folder "keep"; the path "keep/kept.txt" would pass if it were asked about.
    const EntryCheck not_keep = [](const fs::path& below) { return below != "keep"; };
    const auto checked = check_tree(base.get(), "tree", not_keep);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), entry_refused());
    const auto removed = remove_tree(base.get(), "tree", not_keep);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), entry_refused());
    // The refused folder keeps its content, so the removal stopped there instead of going on to
    // the file inside.
    EXPECT_EQ(read_file(temp / "base/tree/keep/kept.txt"), "k");
}

TEST_F(Beneath, RemovingALinkTakesTheLinkOnly) {
    SKIP_WITHOUT_LINKS();
    // The path to remove is itself a link, first to a folder and then to a file. Both go without
    // an error, although opening them is refused.
    ASSERT_TRUE(remove_tree(base.get(), "door", kAll));
    ASSERT_TRUE(remove_tree(base.get(), "leak", kAll));
    // A plain exists would follow the link and report on its target, not on the entry that should
    // be gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "base/door")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "base/leak")));
    EXPECT_EQ(read_file(temp / "outside/secret.txt"), "secret");
}

}  // namespace
}  // namespace orvanel::system
