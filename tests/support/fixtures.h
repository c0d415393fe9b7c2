// Test fixtures shared by the atelier's tests: a temporary folder of the test's own, and the
// same folder standing in for the world the programs are looked up in.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace orvanel::test {

// `temp` is removed after the test; `root` is its canonical path, the form the folder scope
// and the resolved paths of the jobs compare with.
class TempFolderTest : public ::testing::Test {
  protected:
    TempDir temp;
    const std::filesystem::path root = std::filesystem::canonical(temp.path());
};

// Programs are looked up in the temporary folder's "bin" (PATH) and its "home" (HOME) for the
// life of the test, so only the stand-ins a test writes there are found.
class StandInTest : public TempFolderTest {
  protected:
    ScopedEnv path{"PATH", (temp / "bin").string()};
    ScopedEnv home{"HOME", (temp / "home").string()};
};

}  // namespace orvanel::test
