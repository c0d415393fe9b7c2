// The download's part file in a folder held without links: hidden, time-stamped, moved to its
// name without replacing anything, and gone when dropped.
#include "atelier/jobs/part_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "support/temp_dir.h"
#include "system/beneath.h"
#include "system/descriptor.h"

namespace orvanel::atelier {
namespace {

using test::names_in;
using testing::ElementsAre;
using testing::IsEmpty;

// The path is made canonical first because the temporary folder may itself lie behind a link,
// which open_without_links would refuse. A failed open is reported here and yields an empty
// descriptor, so the caller's create is still reached.
system::Descriptor held(const std::filesystem::path& folder) {
    auto opened =
        system::open_without_links(std::filesystem::canonical(folder), system::OpenIntent::folder);
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? std::move(*opened) : system::Descriptor();
}

TEST(PartFile, IsAHiddenTimeStampedFileInTheFolder) {
    const test::TempDir folder;
    // The held folder is a temporary that is gone after this statement, so the part file must not
    // depend on the caller keeping it open.
    auto file = PartFile::create(held(folder.path()));
    ASSERT_TRUE(file) << file.error();
    EXPECT_THAT(names_in(folder.path()), ElementsAre(file->name()));
    // std::regex: GoogleTest's own regular expressions on Windows know no brackets.
    EXPECT_TRUE(std::regex_match(file->name(), std::regex(R"(\.orvanel-[1-9][0-9]{18}\.part)")))
        << file->name();
}

TEST(PartFile, MovesItsContentToTheTarget) {
    const test::TempDir folder;
    auto file = PartFile::create(held(folder.path()));
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("first "));
    ASSERT_TRUE(file->write("second"));
    // The size adds up over the writes: "first " and "second" are 6 bytes each.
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
    // The target appears only after the part file was created, so the clash can be noticed no
    // earlier than in move_to.
    test::write_file(folder / "taken.txt", "stored first");
    const auto moved = file->move_to("taken.txt");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "could not name the file");
    // `file` is still alive here, so the failed move itself has removed the part file, without
    // waiting for the destructor.
    EXPECT_THAT(names_in(folder.path()), ElementsAre("taken.txt"));
    EXPECT_EQ(test::read_file(folder / "taken.txt"), "stored first");
}

TEST(PartFile, DisappearsWhenDroppedUnmoved) {
    const test::TempDir folder;
    {
        auto file = PartFile::create(held(folder.path()));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write("partial"));
        // At the end of the block moved_into is destroyed first and removes the file. The emptied
        // `file` follows and must have nothing left to remove.
        std::optional<PartFile> moved_into(std::move(*file));  // a moved-from file owns nothing
    }
    EXPECT_THAT(names_in(folder.path()), IsEmpty());
}

}  // namespace
}  // namespace orvanel::atelier
