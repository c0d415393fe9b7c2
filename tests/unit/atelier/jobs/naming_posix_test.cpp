// The free name next to a dangling symbolic link, which only this system's tests can make.
#include "atelier/jobs/naming.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

TEST(FreeFileNameBesideLinks, CountsADanglingLinkAsTaken) {
    const test::TempDir folder;
    std::filesystem::create_symlink(folder / "gone", folder / "link.txt");
    EXPECT_EQ(free_file_name(folder.path(), "link.txt"), "link-2.txt");
}

}  // namespace
}  // namespace orvanel::atelier
