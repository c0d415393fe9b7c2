/*
 * Checks how the JSON options of an open dialog become typed options, and what follows from them.
 * read_open_dialog_options gives either the options or an error, and pick_kind turns the options
 * into the kind of pick the folder scope understands. Extension patterns are checked on their own.
 */
#include "shell/facilities/open_dialog_options.h"

#include <gtest/gtest.h>

namespace orvanel::shell {
namespace {

TEST(OpenDialogOptions, DefaultsAndEveryOption) {
    auto defaults = read_open_dialog_options(Json::object());
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->directory);
    EXPECT_FALSE(defaults->multiple);
    EXPECT_FALSE(defaults->recursive);
    EXPECT_TRUE(defaults->filters.empty());
    EXPECT_EQ(pick_kind(*defaults), scope::PickKind::file);

    auto all = read_open_dialog_options(Json::parse(R"({
        "directory": true, "multiple": true, "recursive": true, "title": "Pick",
        "default_path": "/tmp", "filters": [{"name": "Notes", "extensions": ["md", "txt"]}]})"));
    ASSERT_TRUE(all) << all.error();
    EXPECT_TRUE(all->directory && all->multiple && all->recursive);
    EXPECT_EQ(all->title, "Pick");
    EXPECT_EQ(all->default_path, "/tmp");
    ASSERT_EQ(all->filters.size(), 1u);
    EXPECT_EQ(all->filters[0].name, "Notes");
    EXPECT_EQ(all->filters[0].extensions, (std::vector<std::string>{"md", "txt"}));
    EXPECT_EQ(pick_kind(*all), scope::PickKind::folder_recursive);
    // "directory" is still set, so "recursive" alone decides between a folder with its entries and
    // a folder with all below it.
    all->recursive = false;
    EXPECT_EQ(pick_kind(*all), scope::PickKind::folder_children);
}

TEST(OpenDialogOptions, WrongTypesAreRefused) {
    // The last two go deeper: a filter without its extensions, and a list in which only the second
    // extension is wrong.
    const char* wrong[] = {
        R"({"directory": "yes"})",
        R"({"multiple": 1})",
        R"({"title": 3})",
        R"({"default_path": ["/tmp"]})",
        R"({"filters": {"name": "x"}})",
        R"({"filters": [{"name": "x"}]})",
        R"({"filters": [{"name": "x", "extensions": ["md", 1]}]})",
    };
    for (const char* args : wrong) {
        EXPECT_FALSE(read_open_dialog_options(Json::parse(args))) << args;
    }
    // Null counts as an option not given.
    EXPECT_TRUE(read_open_dialog_options(Json::parse(R"({"title": null, "filters": null})")));
}

TEST(OpenDialogOptions, ExtensionPatternsIgnoreLetterCase) {
    EXPECT_EQ(extension_pattern("md"), "*.[mM][dD]");
    EXPECT_EQ(extension_pattern("MP4"), "*.[mM][pP]4");
    EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
    EXPECT_EQ(extension_pattern("*"), "*");
    // Only a lone star matches everything; inside an extension it is bracketed to stand for
    // itself.
    EXPECT_EQ(extension_pattern("a*"), "*.[aA][*]");
}

}  // namespace
}  // namespace orvanel::shell
