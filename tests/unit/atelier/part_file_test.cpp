#include "atelier/part_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using test::names_in;

TEST(PartFile, IsAHiddenTimeStampedFileInTheFolder) {
    const test::TempDir folder;
    auto file = PartFile::create(folder.path());
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->path().parent_path(), folder.path());
    EXPECT_THAT(names_in(folder.path()),
                ElementsAre(MatchesRegex(R"(\.orvanel-[1-9][0-9]{18}\.part)")));
}

TEST(PartFile, MovesItsContentToTheTarget) {
    const test::TempDir folder;
    auto file = PartFile::create(folder.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("first "));
    ASSERT_TRUE(file->write("second"));
    EXPECT_EQ(file->size(), 12u);
    ASSERT_TRUE(file->move_to(folder / "done.txt"));
    EXPECT_THAT(names_in(folder.path()), ElementsAre("done.txt"));
    EXPECT_EQ(test::read_file(folder / "done.txt"), "first second");
}

TEST(PartFile, NeverReplacesAFileStoredMeanwhile) {
    const test::TempDir folder;
    auto file = PartFile::create(folder.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("late"));
    test::write_file(folder / "taken.txt", "stored first");
    const auto moved = file->move_to(folder / "taken.txt");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "could not name the file");
    EXPECT_THAT(names_in(folder.path()), ElementsAre("taken.txt"));
    EXPECT_EQ(test::read_file(folder / "taken.txt"), "stored first");
}

TEST(PartFile, DisappearsWhenDroppedUnmoved) {
    const test::TempDir folder;
    {
        auto file = PartFile::create(folder.path());
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("partial"));
        std::optional<PartFile> moved_into(std::move(*file));  // a moved-from file owns nothing
    }
    EXPECT_THAT(names_in(folder.path()), IsEmpty());
}

TEST(PartFile, FailsWithTheSystemsWordsInAMissingFolder) {
    const test::TempDir folder;
    const auto file = PartFile::create(folder / "gone");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "No such file or directory");
}

}  // namespace
}  // namespace orvanel::atelier
