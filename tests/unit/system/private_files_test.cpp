/*
 * Points the process's temporary folder at a scratch folder, then checks what
 * make_temporary_folder creates there: a fresh, empty, real directory with a random-looking name
 * and an open handle to it. The environment override must stay in scope while folders are made,
 * and it is declared after the scratch folder so that it ends first.
 */
#include "system/private_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

// The temporary folder as both systems find it (POSIX: TMPDIR; Windows: TMP, then TEMP).
test::ScopedEnvs temporary_folder_at(const fs::path& folder) {
    const std::string path = folder.string();
    return test::ScopedEnvs{{"TMPDIR", path}, {"TMP", path}, {"TEMP", path}};
}

TEST(TemporaryFolder, IsANewPlainFolderNamedThePrefixAndSixLettersOrDigitsAndIsHeld) {
    const test::TempDir temp;
    const auto scoped = temporary_folder_at(temp.path());
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const auto made = make_temporary_folder("ov-unit-");
        ASSERT_TRUE(made.has_value()) << made.error().message();
        EXPECT_TRUE(made->folder.valid());
        EXPECT_TRUE(fs::equivalent(made->path.parent_path(), temp.path()));
        const std::string name = made->path.filename().string();
        // The prefix has 8 characters and the suffix 6, which makes 14.
        ASSERT_EQ(name.size(), 14u) << name;
        EXPECT_EQ(name.substr(0, 8), "ov-unit-");
        for (const char c : name.substr(8))
            EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << name;
        // symlink_status does not follow links, so a link to a folder would fail here.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(made->path))) << name;
        EXPECT_TRUE(fs::is_empty(made->path));
#ifndef _WIN32
        EXPECT_EQ(fs::status(made->path).permissions(), fs::perms::owner_all) << name;
#endif
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 20u) << "a name was made twice";
}

TEST(TemporaryFolder, FailsWithoutATemporaryFolderAndMakesNothing) {
    const test::TempDir temp;
    // The parent itself does not exist; the call must fail rather than create it.
    const auto scoped = temporary_folder_at(temp / "missing");
    EXPECT_FALSE(make_temporary_folder("ov-unit-").has_value());
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
}  // namespace orvanel::system
