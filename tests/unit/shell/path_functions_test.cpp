#include "shell/facilities/path_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "atelier/atelier.h"
#include "support/temp_dir.h"

namespace orvanel::shell {
namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

TEST(PathFunctions, Normalize) {
    const TextCase cases[] = {
        {"", "."},
        {".", "."},
        {"/", "/"},
        {"//", "/"},
        {"/a//b/./c/", "/a/b/c"},
        {"a/../..", ".."},
        {"../a/../../b", "../../b"},
        {"/..", "/"},
        {"/a/../../b", "/b"},
        {"a/./b/../c", "a/c"},
        {"./.hidden/", ".hidden"},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(normalize_path(c.input), c.expected) << c.input;
    }
}

TEST(PathFunctions, JoinAndResolve) {
    EXPECT_EQ(join_paths({"/a/b", "../c", "d.txt"}), "/a/c/d.txt");
    EXPECT_EQ(join_paths({"a", "", "/b/"}), "a/b");
    EXPECT_EQ(join_paths({}), ".");
    EXPECT_EQ(resolve_paths("/home/u", {"docs", "../x"}), "/home/u/x");
    EXPECT_EQ(resolve_paths("/home/u", {"docs", "/etc", "a"}), "/etc/a");
    EXPECT_EQ(resolve_paths("/home/u", {}), "/home/u");
}

TEST(PathFunctions, PartsOfAPath) {
    const TextCase dirnames[] = {{"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"},   {"/", "/"},
                                 {"a", "."},     {"", "."},       {"a//b", "a"}, {"//a", "/"}};
    for (const TextCase& c : dirnames) {
        EXPECT_EQ(dirname_of(c.input), c.expected) << c.input;
    }
    const TextCase basenames[] = {
        {"/a/b.txt", "b.txt"}, {"/a/b/", "b"}, {"/", ""}, {"b", "b"}, {"", ""},
        {"/a/.env", ".env"}};
    for (const TextCase& c : basenames) {
        EXPECT_EQ(basename_of(c.input), c.expected) << c.input;
    }
    EXPECT_EQ(basename_of("/a/b.txt", ".txt"), "b");
    EXPECT_EQ(basename_of("/a/.txt", ".txt"), ".txt");  // nothing would be left
    EXPECT_EQ(basename_of("/a/b.txt", ".md"), "b.txt");
    const TextCase extensions[] = {{"a.tar.gz", "gz"}, {"/x/.profile", ""}, {"a.", ""},
                                   {"a", ""},          {"/x.d/a", ""},      {"/x/b.MD/", "MD"}};
    for (const TextCase& c : extensions) {
        EXPECT_EQ(extname_of(c.input), c.expected) << c.input;
    }
}

TEST(PathFunctions, CallsReadTheirArguments) {
    auto run = [](const char* command, const Json& args) {
        return run_path_function(command, args, "com.orvanel.app");
    };
    EXPECT_EQ(run("core:path:join", {{"paths", {"a", "b"}}}), Json("a/b"));
    EXPECT_EQ(run("core:path:normalize", {{"path", "/a/./b/.."}}), Json("/a"));
    EXPECT_EQ(run("core:path:dirname", {{"path", "/a/b"}}), Json("/a"));
    EXPECT_EQ(run("core:path:basename", {{"path", "/a/b.md"}, {"ext", ".md"}}), Json("b"));
    EXPECT_EQ(run("core:path:extname", {{"path", "/a/b.md"}}), Json("md"));
    EXPECT_EQ(run("core:path:is_absolute", {{"path", "/a"}}), Json(true));
    EXPECT_EQ(run("core:path:is_absolute", {{"path", "a/b"}}), Json(false));
    auto resolved = run("core:path:resolve", {{"paths", {"x"}}});
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(std::filesystem::path(resolved->get<std::string>()).is_absolute()) << *resolved;
    EXPECT_TRUE(resolved->get<std::string>().ends_with("/x")) << *resolved;

    EXPECT_EQ(run("core:path:join", {{"paths", {"a", 7}}}).error(),
              "the argument \"paths\" must be an array of strings");
    EXPECT_EQ(run("core:path:dirname", Json::object()).error(),
              "the argument \"path\" must be a string");
    EXPECT_FALSE(run("core:path:copy", {{"path", "/a"}}));
}

// A folder as the site is given it: "/" between the names on every system.
std::string site_text(const std::filesystem::path& folder) {
    // The text comes as char8_t, so its UTF-8 bytes are copied one by one into a plain string.
    const std::u8string text = folder.generic_u8string();
    return {text.begin(), text.end()};
}

// The site's data folders and the folder scope's store follow one rule, whatever the
// environment says (a relative XDG_DATA_HOME is ignored).
TEST(PathFunctions, DataFoldersAreWhereTheFolderScopeIsKept) {
    // Fixes the home folder, so that what is derived from it does not depend on who runs the
    // tests.
    const test::ScopedEnv home("HOME", "/home/someone");
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>{}, std::optional<std::string>{"relative/data"},
          std::optional<std::string>{"/elsewhere/data"}}) {
        // Set anew in each round, and before both sides are worked out, so that they read the same
        // environment.
        const test::ScopedEnv data_home("XDG_DATA_HOME", xdg);
        // The store's file lies directly in the application's folder, so its parent is compared
        // with "app_data" and the parent above that with "data". The identifier given below must
        // name the same folder that folder_scope_file() uses.
        const auto store_folder = atelier::folder_scope_file().value().parent_path();
        EXPECT_EQ(standard_folder("app_data", "com.orvanel.app"), site_text(store_folder));
        EXPECT_EQ(standard_folder("app_local_data", "com.orvanel.app"), site_text(store_folder));
        EXPECT_EQ(standard_folder("app_log", "com.orvanel.app"), site_text(store_folder / "logs"));
        EXPECT_EQ(standard_folder("data", "com.orvanel.app"),
                  site_text(store_folder.parent_path()));
    }
}

}  // namespace
}  // namespace orvanel::shell
