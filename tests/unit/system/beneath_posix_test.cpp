/*
 * Checks on POSIX that opening, creating, checking and removing below a folder descriptor never
 * follow a symbolic link or climb out of that folder. The fixture builds a base folder with links
 * leading outside and holds a descriptor to it, which the functions take together with a relative
 * path. Opening exists in two forms, open_beneath and open_beneath_by_steps, and both must give
 * the same results and errno values. After the refusals the tests also look at the outside folder,
 * since an error code alone would not show that nothing was touched.
 */
#include "system/beneath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// Lists everything below a folder as sorted relative paths, because the iteration order is
// unspecified. The iterator does not enter linked folders by default, so a link appears as one
// name.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder "base" with links that lead out of it, beside the folder "outside" they lead to.
class Beneath : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(temp / "base/a.txt", "a");
        write_file(temp / "base/sub/b.txt", "b");
        write_file(temp / "outside/secret.txt", "secret");
        fs::create_symlink(temp / "outside", temp / "base/door");
        fs::create_symlink(temp / "outside/secret.txt", temp / "base/leak");
        fs::create_symlink(temp / "outside/new.txt", temp / "base/dangling");
        fs::create_symlink("sub", temp / "base/near");  // a link that stays inside
        // O_PATH gives a descriptor that only marks the place in the file system, which is enough
        // as a starting point for relative opens.
        base = Descriptor(::open((temp / "base").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        // A failure here is fatal, so no test body runs with an invalid descriptor.
        ASSERT_GE(base.get(), 0);
    }

    TempDir temp;
    Descriptor base;
};

TEST_F(Beneath, BothWaysOpenPlainNamesAndRefuseLinksAndClimbs) {
    // Links give ELOOP and climbs give EXDEV, apart from the ordinary errors ENOENT and ENOTDIR.
    // The empty path opens the base folder itself. In "sub/../../outside" one step goes down and
    // two go up, so the path leaves the base although it starts inside it.
    const struct {
        const char* relative;
        int flags;
        int error;  // 0: opens
    } cases[] = {
        {"a.txt", O_RDONLY, 0},
        {"sub/b.txt", O_RDONLY, 0},
        {"sub", O_PATH | O_DIRECTORY, 0},
        {"", O_PATH | O_DIRECTORY, 0},
        {"door/secret.txt", O_RDONLY, ELOOP},
        {"leak", O_RDONLY, ELOOP},
        {"leak", O_PATH, ELOOP},
        {"near/b.txt", O_RDONLY, ELOOP},  // no link at all, even one that stays inside
        {"dangling", O_WRONLY | O_CREAT, ELOOP},
        {"door", O_PATH | O_DIRECTORY, ELOOP},
        {"../outside/secret.txt", O_RDONLY, EXDEV},
        {"sub/../../outside/secret.txt", O_RDONLY, EXDEV},
        {"missing/x", O_RDONLY, ENOENT},
        {"a.txt/x", O_RDONLY, ENOTDIR},
    };
    for (const auto& c : cases) {
        // The same table runs through both forms, so a difference between them fails with "by
        // steps" in the label or without it.
        for (const bool by_steps : {false, true}) {
            const auto opened = by_steps
                                    ? open_beneath_by_steps(base.get(), c.relative, c.flags, 0644)
                                    : open_beneath(base.get(), c.relative, c.flags, 0644);
            const std::string label = std::string(c.relative) + (by_steps ? " by steps" : "");
            if (c.error == 0) {
                // The error is read only when the check fails, as gtest evaluates the streamed
                // part only then.
                EXPECT_TRUE(opened) << label << ": " << opened.error();
            } else {
                ASSERT_FALSE(opened) << label;
                EXPECT_EQ(opened.error(), c.error) << label;
            }
        }
    }
    // The "dangling" row asks for O_CREAT on a link to this name. Had the link been followed, the
    // file would now exist outside.
    EXPECT_FALSE(fs::exists(temp / "outside/new.txt"));
}

TEST_F(Beneath, CreatesBelowTheFolderOnly) {
    for (const bool by_steps : {false, true}) {
        // O_EXCL fails on an existing file, so each form needs a name of its own.
        const char* name = by_steps ? "sub/made-by-steps.txt" : "sub/made.txt";
        const int flags = O_WRONLY | O_CREAT | O_EXCL;
        auto file = by_steps ? open_beneath_by_steps(base.get(), name, flags, 0644)
                             : open_beneath(base.get(), name, flags, 0644);
        ASSERT_TRUE(file) << name;
        EXPECT_EQ(::write(file->get(), "x", 1), 1);
        // Reading through the ordinary path shows that the file landed below the base, not merely
        // that some descriptor was writable.
        EXPECT_EQ(read_file(temp / "base" / name), "x");
    }
}

TEST_F(Beneath, AbsolutePathsAreOpenedWithoutLinks) {
    EXPECT_TRUE(open_without_links(temp / "base/a.txt", O_RDONLY));
    const auto through_link = open_without_links(temp / "base/door/secret.txt", O_RDONLY);
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), ELOOP);
    // A relative path is refused, as there is no folder descriptor here to resolve it against.
    EXPECT_FALSE(open_without_links("relative/a.txt", O_RDONLY));
}

TEST_F(Beneath, FoldersAreMadeUpToALink) {
    // Both "new" and "deeper" are missing, so several levels are made in one call.
    auto made = make_folders_beneath(base.get(), "sub/new/deeper");
    ASSERT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(temp / "base/sub/new/deeper"));
    EXPECT_TRUE(make_folders_beneath(base.get(), "sub/new")) << "what exists is fine";
    const auto through_link = make_folders_beneath(base.get(), "door/new/deeper");
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error(), ELOOP);
    // The link is the first part of the path, so the refusal has to come before any folder is made
    // behind it.
    EXPECT_FALSE(fs::exists(temp / "outside/new"));
    const auto over_file = make_folders_beneath(base.get(), "a.txt/x");
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error(), ENOTDIR);
}

TEST_F(Beneath, ATreeIsRemovedWithItsLinksButNotWhatTheyLeadTo) {
    write_file(temp / "base/tree/one.txt", "1");
    write_file(temp / "base/tree/deep/two.txt", "2");
    fs::create_symlink(temp / "outside", temp / "base/tree/deep/door");
    fs::create_symlink(temp / "outside/secret.txt", temp / "base/tree/leak");
    // Taken before the removal, to compare with the outside folder afterwards.
    const std::vector<std::string> outside = tree_of(temp / "outside");

    std::vector<std::string> asked;
    // Accepts everything and records each path it is asked about, which shows what the walk
    // visits.
    const EntryCheck all = [&](const fs::path& below) {
        asked.push_back(below.string());
        return true;
    };
    ASSERT_TRUE(check_tree(base.get(), "tree", all));
    std::sort(asked.begin(), asked.end());
    // The paths are relative to the tree, and the tree itself is not asked about. "deep/door" is
    // listed but nothing behind it is, so the walk treats a link as a plain entry.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"deep", "deep/door", "deep/two.txt", "leak", "one.txt"}));
    EXPECT_TRUE(fs::exists(temp / "base/tree/one.txt")) << "checking removes nothing";

    ASSERT_TRUE(remove_tree(base.get(), "tree", all));
    // symlink_status looks at the entry itself, so even a link left under this name would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "base/tree")));
    EXPECT_EQ(tree_of(temp / "outside"), outside);
    EXPECT_EQ(read_file(temp / "outside/secret.txt"), "secret");
}

TEST_F(Beneath, AnEntryTheCheckRefusesStopsTheWalk) {
    write_file(temp / "base/tree/keep/kept.txt", "k");
    // Compares the whole path below the tree, so it refuses the folder "keep" but would accept
    // "keep/kept.txt".
    const EntryCheck not_keep = [](const fs::path& below) { return below != "keep"; };
    const auto checked = check_tree(base.get(), "tree", not_keep);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), kEntryRefused);
    const auto removed = remove_tree(base.get(), "tree", not_keep);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), kEntryRefused);
    // The file survives because the refusal of its folder ends the removal before its content is
    // deleted.
    EXPECT_EQ(read_file(temp / "base/tree/keep/kept.txt"), "k");
}

TEST_F(Beneath, RemovingALinkTakesTheLinkOnly) {
    // Here the path to remove is itself a link. It is neither refused with ELOOP, as opening it
    // would be, nor followed.
    ASSERT_TRUE(remove_tree(base.get(), "door", [](const fs::path&) { return true; }));
    EXPECT_FALSE(fs::is_symlink(temp / "base/door"));
    EXPECT_EQ(read_file(temp / "outside/secret.txt"), "secret");
}

}  // namespace
}  // namespace orvanel::system
