// The download's part file in a folder held without links: hidden, time-stamped, moved to its
// name without replacing anything, gone when dropped, and held while its download runs, so that
// a sweep of the folder removes only what a crash left.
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

system::Descriptor held(const std::filesystem::path& folder) {
    auto opened =
        system::open_without_links(std::filesystem::canonical(folder), system::OpenIntent::folder);
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? std::move(*opened) : system::Descriptor();
}

TEST(PartFile, IsAHiddenTimeStampedFileInTheFolder) {
    const test::TempDir folder;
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
    test::write_file(folder / "taken.txt", "stored first");
    const auto moved = file->move_to("taken.txt");
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "could not name the file");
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

TEST(PartFile, NamesOfPartFilesAreThoseItCreates) {
    const std::pair<const char*, bool> cases[] = {
        {".orvanel-1767225600123456789.part", true},
        {".orvanel-0.part", true},
        {".orvanel-.part", false},
        {".orvanel-12a.part", false},
        {".orvanel-12.part.txt", false},
        {".orvanel-12.partial", false},
        {"orvanel-12.part", false},
        {"notes.part", false},
        {".orvanel-download.part", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(is_part_file_name(name), expected) << name;
}

TEST(PartFile, ASweepRemovesOnlyWhatNoDownloadHolds) {
    const test::TempDir folder;
    const system::Descriptor held_folder = held(folder.path());
    auto running = PartFile::create(held_folder);
    ASSERT_TRUE(running) << running.error();
    ASSERT_TRUE(running->write("first half "));
    // What a download killed mid-way leaves: a part file nobody holds.
    test::write_file(folder / ".orvanel-1767225600000000001.part", "cut short");
    test::write_file(folder / ".orvanel-0.part", "");
    // Not part files of this program, or not files at all.
    test::write_file(folder / "notes.part", "the user's");
    test::write_file(folder / ".orvanel-12.partial", "the user's");
    std::filesystem::create_directory(folder / ".orvanel-7.part");

    remove_left_part_files(held_folder);

    EXPECT_THAT(names_in(folder.path()),
                testing::UnorderedElementsAre(running->name(), "notes.part", ".orvanel-12.partial",
                                              ".orvanel-7.part"));
    // The running download is untouched and completes whole.
    ASSERT_TRUE(running->write("second half"));
    ASSERT_TRUE(running->move_to("done.txt"));
    EXPECT_EQ(test::read_file(folder / "done.txt"), "first half second half");
}

// The hold is the open file's, so a second download of this same process counts as running too,
// and a sweep while two run leaves both.
TEST(PartFile, TwoRunningDownloadsKeepTheirFilesThroughEachOthersSweeps) {
    const test::TempDir folder;
    const system::Descriptor held_folder = held(folder.path());
    auto first = PartFile::create(held_folder);
    ASSERT_TRUE(first);
    auto second = PartFile::create(held_folder);
    ASSERT_TRUE(second);
    remove_left_part_files(held_folder);
    remove_left_part_files(held(folder.path()));
    EXPECT_THAT(names_in(folder.path()),
                testing::UnorderedElementsAre(first->name(), second->name()));
    ASSERT_TRUE(first->write("one"));
    ASSERT_TRUE(second->write("two"));
    ASSERT_TRUE(first->move_to("one.txt"));
    ASSERT_TRUE(second->move_to("two.txt"));
    EXPECT_EQ(test::read_file(folder / "one.txt"), "one");
    EXPECT_EQ(test::read_file(folder / "two.txt"), "two");
}

}  // namespace
}  // namespace orvanel::atelier
