// The part file in a folder held through a plain open: a folder removed, or replaced by a
// symbolic link, after it was opened.
#include "atelier/jobs/part_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "system/descriptor.h"

namespace orvanel::atelier {
namespace {

using test::names_in;
using testing::IsEmpty;

system::Descriptor held(const std::filesystem::path& folder) {
    return system::Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

TEST(PartFile, FailsWithTheSystemsWordsInAFolderThatIsGone) {
    const test::TempDir folder;
    std::filesystem::create_directory(folder / "gone");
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
