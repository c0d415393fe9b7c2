/*
 * Seals bytes into a file, then reopens it through its /proc name, as another process would, and
 * tries to change it. Contents must read back the same before and after the attempts, and the
 * sealed object must stay alive meanwhile because the name leads through this process's
 * descriptor.
 */
#include "system/sealed_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"
#include "system/descriptor.h"

namespace orvanel::system {
namespace {

// Another process sees the file only by its name, so the test opens it the same way.
TEST(SealedFile, OthersReadExactlyTheBytesByNameAndCanNeitherWriteNorShrinkIt) {
    for (const std::string& bytes :
         {std::string(), std::string("pack\0age", 8), std::string(3 << 20, 'x')}) {
        const auto sealed = seal_bytes("ov-test", bytes);
        ASSERT_TRUE(sealed.has_value()) << sealed.error();
        const std::string name = sealed->name_for_others();
        EXPECT_EQ(name.rfind("/proc/" + std::to_string(::getpid()) + "/fd/", 0), 0u) << name;
        EXPECT_EQ(test::read_file(name), bytes);

        // Opening for writing succeeds, so the refusals below come from the seals and not from the
        // open mode.
        const Descriptor other(::open(name.c_str(), O_RDWR | O_CLOEXEC));
        ASSERT_TRUE(other.valid()) << name;
        constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
        EXPECT_EQ(::fcntl(other.get(), F_GET_SEALS) & kSeals, kSeals);
        EXPECT_EQ(::pwrite(other.get(), "x", 1, 0), -1);
        EXPECT_EQ(errno, EPERM);
        // Cutting an empty file to zero bytes would not shrink it.
        if (!bytes.empty()) {
            EXPECT_EQ(::ftruncate(other.get(), 0), -1);
            EXPECT_EQ(errno, EPERM);
        }
        // 16 MiB is above the largest case, 3 MiB, so this is growth for each content.
        EXPECT_EQ(::ftruncate(other.get(), 1 << 24), -1);
        EXPECT_EQ(::fcntl(other.get(), F_ADD_SEALS, 0), -1) << "the seals can still change";
        EXPECT_EQ(test::read_file(name), bytes);
    }
}

}  // namespace
}  // namespace orvanel::system
