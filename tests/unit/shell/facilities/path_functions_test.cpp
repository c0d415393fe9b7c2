/*
 * Checks the path functions the site can call, and the standard folders it can ask for. The first
 * test sends commands with JSON arguments through run_path_function and compares the result or the
 * error text. The second compares standard_folder with the place where the folder scope keeps its
 * file, under several environments, so the two cannot drift apart.
 */
#include "shell/facilities/path_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "scope/folder_scope.h"
#include "support/temp_dir.h"
#include "system/path_text.h"

namespace orvanel::shell {
namespace {

TEST(PathFunctions, CallsReadTheirArguments) {
    auto run = [](const char* command, const Json& args) {
        return run_path_function(command, args, "com.orvanel.app");
    };
    EXPECT_EQ(run("core:path:join", {{"paths", {"a", "b"}}}), Json("a/b"));
    EXPECT_EQ(run("core:path:normalize", {{"path", "/a/./b/.."}}), Json("/a"));
    EXPECT_EQ(run("core:path:dirname", {{"path", "/a/b"}}), Json("/a"));
    EXPECT_EQ(run("core:path:basename", {{"path", "/a/b.md"}, {"ext", ".md"}}), Json("b"));
    // The extension comes back without its dot, while "basename" above is given one with the dot.
    EXPECT_EQ(run("core:path:extname", {{"path", "/a/b.md"}}), Json("md"));
    // Each system's own rules: "/a" is on the current drive on Windows, so not absolute there.
    constexpr bool windows = system::kSystemPathStyle == system::PathStyle::windows;
    EXPECT_EQ(run("core:path:is_absolute", {{"path", windows ? "C:\\a" : "/a"}}), Json(true));
    EXPECT_EQ(run("core:path:is_absolute", {{"path", "/a"}}), Json(!windows));
    EXPECT_EQ(run("core:path:is_absolute", {{"path", "a/b"}}), Json(false));
    // Outside Windows a backslash is an ordinary character, so this is a single name and its
    // folder is ".".
    EXPECT_EQ(run("core:path:dirname", {{"path", "a\\b"}}), Json(windows ? "a" : "."));
    // The result depends on the folder the test runs in, so only its form is checked: absolute,
    // ending in "/x" with a forward slash on every system, and absolute again by the site's own
    // function.
    auto resolved = run("core:path:resolve", {{"paths", {"x"}}});
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(std::filesystem::path(resolved->get<std::string>()).is_absolute()) << *resolved;
    EXPECT_TRUE(resolved->get<std::string>().ends_with("/x")) << *resolved;
    EXPECT_EQ(run("core:path:is_absolute", {{"path", *resolved}}), Json(true)) << *resolved;

    // One wrong element refuses the whole list.
    EXPECT_EQ(run("core:path:join", {{"paths", {"a", 7}}}).error(),
              "the argument \"paths\" must be an array of strings");
    EXPECT_EQ(run("core:path:dirname", Json::object()).error(),
              "the argument \"path\" must be a string");
    EXPECT_FALSE(run("core:path:copy", {{"path", "/a"}}));
}

// A folder as the site is given it: "/" between the names on every system.
std::string site_text(const std::filesystem::path& folder) {
    // The text comes as char8_t, which does not convert to std::string, so it is copied byte by
    // byte and stays UTF-8.
    const std::u8string text = folder.generic_u8string();
    return {text.begin(), text.end()};
}

// The site's data folders and the folder scope's store follow one rule, whatever the
// environment says (a relative XDG_DATA_HOME is ignored).
TEST(PathFunctions, DataFoldersAreWhereTheFolderScopeIsKept) {
    const test::ScopedEnv home("HOME", "/home/someone");
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>{}, std::optional<std::string>{"relative/data"},
          std::optional<std::string>{"/elsewhere/data"}}) {
        const test::ScopedEnv data_home("XDG_DATA_HOME", xdg);
        // Asked for again in each round, after the variable has changed, so both sides see the
        // same environment.
        const auto store_folder = scope::folder_scope_file("com.orvanel.app").value().parent_path();
        EXPECT_EQ(standard_folder("app_data", "com.orvanel.app"), site_text(store_folder));
        EXPECT_EQ(standard_folder("app_local_data", "com.orvanel.app"), site_text(store_folder));
        EXPECT_EQ(standard_folder("app_log", "com.orvanel.app"), site_text(store_folder / "logs"));
        // "data" is the folder above the app's own, so it carries no identifier.
        EXPECT_EQ(standard_folder("data", "com.orvanel.app"),
                  site_text(store_folder.parent_path()));
    }
}

}  // namespace
}  // namespace orvanel::shell
