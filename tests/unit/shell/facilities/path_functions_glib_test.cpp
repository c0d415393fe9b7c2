// The standard folders on Linux are GLib's.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "shell/facilities/path_functions.h"

namespace orvanel::shell {
namespace {

TEST(PathFunctions, StandardFolders) {
    // GLib reads the XDG variables once per process, so the folders are compared with what it
    // says rather than set here.
    auto data = standard_folder("app_data", "com.orvanel.app");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, std::string(g_get_user_data_dir()) + "/com.orvanel.app");
    EXPECT_EQ(standard_folder("home", "id"), std::string(g_get_home_dir()));
    EXPECT_EQ(standard_folder("app_cache", "id"), std::string(g_get_user_cache_dir()) + "/id");
    EXPECT_EQ(standard_folder("app_log", "id"), std::string(g_get_user_data_dir()) + "/id/logs");
    EXPECT_EQ(standard_folder("temp", "id"), std::string(g_get_tmp_dir()));
    auto unknown = standard_folder("system32", "id");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "no standard folder is named \"system32\"");
}

}  // namespace
}  // namespace orvanel::shell
