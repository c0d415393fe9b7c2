/*
 * Runs PartFile against real temporary folders. A file is created through an open folder
 * descriptor, filled with write and given its final name by move_to; the tests then list the
 * folder to see what was left on disk. Create, write and move_to report failure in their results,
 * so each is asserted before the next step relies on it.
 */
#include "atelier/jobs/part_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/descriptor.h"

namespace orvanel::atelier {
namespace {

using test::names_in;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;

// The descriptor stands for the directory itself and not for its path, which the tests that remove
// or rename the folder depend on.
system::Descriptor held(const std::filesystem::path& folder) {
    return system::Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(PartFile, IsAHiddenTimeStampedFileInTheFolder) {
    const test::TempDir folder;
    auto file = PartFile::create(held(folder.path()));
    ASSERT_TRUE(file) << file.error();
    EXPECT_THAT(names_in(folder.path()), ElementsAre(file->name()));
    // One digit from 1 to 9 and 18 more make exactly 19 digits, with no leading zero.
    EXPECT_THAT(file->name(), MatchesRegex(R"(\.orvanel-[1-9][0-9]{18}\.part)"));
}

TEST(PartFile, MovesItsContentToTheTarget) {
    const test::TempDir folder;
    auto file = PartFile::create(held(folder.path()));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("first "));
    ASSERT_TRUE(file->write("second"));
    // Six bytes from each write, the space after "first" included.
    EXPECT_EQ(file->size(), 12u);
    ASSERT_TRUE(file->move_to("done.txt"));
    EXPECT_THAT(names_in(folder.path()), ElementsAre("done.txt"));
    EXPECT_EQ(test::read_file(folder / "done.txt"), "first second");
}

TEST(PartFile, NeverReplacesAFileStoredMeanwhile) {
    const test::TempDir folder;
    auto file = PartFile::create(held(folder.path()));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("late"));
    // The target appears after the part file was created, so only move_to itself can notice it.
    test::write_file(folder / "taken.txt", "stored first");
    const auto moved = file->move_to("taken.txt");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "could not name the file");
    // The part file is gone too, although `file` is still alive here: a refused move leaves
    // nothing behind.
    EXPECT_THAT(names_in(folder.path()), ElementsAre("taken.txt"));
    EXPECT_EQ(test::read_file(folder / "taken.txt"), "stored first");
}

TEST(PartFile, DisappearsWhenDroppedUnmoved) {
    const test::TempDir folder;
    {
        auto file = PartFile::create(held(folder.path()));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("partial"));
        std::optional<PartFile> moved_into(std::move(*file));  // a moved-from file owns nothing
    }
    EXPECT_THAT(names_in(folder.path()), IsEmpty());
}

TEST(PartFile, FailsWithTheSystemsWordsInAFolderThatIsGone) {
    const test::TempDir folder;
    std::filesystem::create_directory(folder / "gone");
    // Opened before the removal, so the failure comes from creating the file and not from opening
    // the folder.
    const system::Descriptor gone = held(folder / "gone");
    std::filesystem::remove(folder / "gone");
    const auto file = PartFile::create(gone);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "No such file or directory");
}

// The folder was checked, then a link to another folder took its name: the file is still
// created, and named, in the folder that was checked.
TEST(PartFile, StaysInTheFolderItWasCreatedForWhenALinkTakesItsName) {
    const test::TempDir temp;
    std::filesystem::create_directory(temp / "checked");
    std::filesystem::create_directory(temp / "elsewhere");
    const system::Descriptor checked = held(temp / "checked");
    std::filesystem::rename(temp / "checked", temp / "moved");
    std::filesystem::create_directory_symlink(temp / "elsewhere", temp / "checked");

    auto file = PartFile::create(checked);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("body"));
    ASSERT_TRUE(file->move_to("done.txt"));
    EXPECT_THAT(names_in(temp / "elsewhere"), IsEmpty());
    EXPECT_EQ(test::read_file(temp / "moved/done.txt"), "body");
}

}  // namespace
}  // namespace orvanel::atelier
