// The standard folders on Windows: the known folders and the local application data, given to
// the site with "/" between the names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shell/facilities/path_functions.h"
#include "support/temp_dir.h"

namespace orvanel::shell {
namespace {

// The variable is replaced by a folder of the test's own, so the expected texts are known exactly.
// The id plays no part in "local_data", is the last name in "app_data" and "app_cache", and has
// "/logs" after it in "app_log".
TEST(PathFunctions, TheApplicationsFoldersAreInTheLocalApplicationData) {
    const test::TempDir temp;
    const std::u8string local = temp.path().generic_u8string();
    // generic_u8string gives char8_t text, which does not convert to std::string, so the
    // characters are copied one by one.
    const std::string local_text(local.begin(), local.end());
    const test::ScopedEnv variable("LOCALAPPDATA", temp.path().string());
    EXPECT_EQ(standard_folder("local_data", "id"), local_text);
    EXPECT_EQ(standard_folder("app_data", "com.orvanel.app"), local_text + "/com.orvanel.app");
    EXPECT_EQ(standard_folder("app_cache", "id"), local_text + "/id");
    EXPECT_EQ(standard_folder("app_log", "id"), local_text + "/id/logs");
}

TEST(PathFunctions, KnownFoldersAreAbsoluteWithForwardSlashes) {
    for (const char* name : {"home", "document", "desktop", "config", "app_config", "temp"}) {
        auto folder = standard_folder(name, "id");
        // Stops here on a failure, because the checks below dereference the folder.
        ASSERT_TRUE(folder) << name << ": " << folder.error();
        EXPECT_TRUE(std::filesystem::path(*folder).is_absolute()) << name << ": " << *folder;
        EXPECT_EQ(folder->find('\\'), std::string::npos) << name << ": " << *folder;
        // No "/" at the end, so a caller can add "/name" without doubling it.
        EXPECT_FALSE(folder->ends_with('/')) << name << ": " << *folder;
    }
    EXPECT_TRUE(standard_folder("app_config", "id")->ends_with("/id"));
}

TEST(PathFunctions, WindowsHasNoRuntimeFolder) {
    EXPECT_EQ(standard_folder("runtime", "id").error(),
              "the folder \"runtime\" is not set on this computer");
}

}  // namespace
}  // namespace orvanel::shell
