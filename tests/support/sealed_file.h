// A file as the update hands it to its installing helper: bytes in a memory file sealed against
// every change, reached by another process as /proc/<pid>/fd/<n>. POSIX only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace orvanel::test {

inline system::Descriptor sealed_file(std::string_view bytes) {
    system::Descriptor file(::memfd_create("ov-test-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    EXPECT_EQ(system::write_all(file.get(), bytes), 0);
    EXPECT_EQ(
        ::fcntl(file.get(), F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL),
        0);
    return file;
}

// The name under which another process opens `file` while this one holds it.
inline std::string name_of(const system::Descriptor& file) {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
}

}  // namespace orvanel::test
