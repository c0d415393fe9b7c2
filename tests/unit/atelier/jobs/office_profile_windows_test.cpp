// The office profile and the download's part file on Windows: the profile in the user's local
// data with a lock that holds across opens, and a part file named without replacing anything.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "atelier/jobs/office_profile.h"
#include "atelier/jobs/part_file.h"
#include "support/temp_dir.h"
#include "system/beneath.h"
#include "system/file_hold.h"
#include "system/private_files.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class OfficeProfileWindows : public ::testing::Test {
  protected:
    test::TempDir temp;
    test::ScopedEnv local{"LOCALAPPDATA", temp.path().string()};
};

TEST_F(OfficeProfileWindows, LivesInTheLocalDataWithALockBesideIt) {
    const auto profile = private_office_profile();
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(profile->folder, temp.path() / "orvanel-atelier-office");
    EXPECT_TRUE(fs::is_directory(profile->folder));
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "orvanel-atelier-office.lock"));
}

TEST_F(OfficeProfileWindows, ALockHeldThroughAnotherOpenKeepsTheRunWaiting) {
    const auto profile = private_office_profile();
    auto other = private_office_profile();
    ASSERT_TRUE(profile && other);
    ASSERT_EQ(system::try_hold(other->lock.get()), true);
    EXPECT_EQ(system::try_hold(profile->lock.get()), false);
    // The wait gives up at the time-out, before any office starts ("C:\\none" is never run).
    EXPECT_EQ(run_office("C:\\none.exe", {}, *profile, 300ms),
              std::unexpected(std::string("timeout")));
    other->lock.reset();  // closing the handle ends its lock
    EXPECT_EQ(system::try_hold(profile->lock.get()), true);
}

TEST_F(OfficeProfileWindows, AFileInPlaceOfTheFolderIsRefused) {
    test::write_file(temp.path() / "orvanel-atelier-office", "not a folder");
    const auto profile = private_office_profile();
    ASSERT_FALSE(profile);
    EXPECT_NE(profile.error().find("is not a private folder of this user"), std::string::npos)
        << profile.error();
}

TEST(PartFileWindows, IsNamedWithoutReplacingWhatIsThere) {
    const test::TempDir temp;
    test::write_file(temp.path() / "taken.txt", "first");
    const auto folder =
        system::open_without_links(fs::canonical(temp.path()), system::OpenIntent::folder);
    ASSERT_TRUE(folder) << folder.error().message();

    auto part = PartFile::create(*folder);
    ASSERT_TRUE(part) << part.error();
    ASSERT_TRUE(part->write("second"));
    EXPECT_EQ(part->move_to("taken.txt"), std::unexpected(std::string("could not name the file")));
    EXPECT_EQ(test::read_file(temp.path() / "taken.txt"), "first");

    auto next = PartFile::create(*folder);
    ASSERT_TRUE(next) << next.error();
    ASSERT_TRUE(next->write("third"));
    const std::string part_name = next->name();
    ASSERT_TRUE(next->move_to("new.txt"));
    EXPECT_EQ(test::read_file(temp.path() / "new.txt"), "third");
    EXPECT_FALSE(fs::exists(temp.path() / part_name));
}

}  // namespace
}  // namespace orvanel::atelier
