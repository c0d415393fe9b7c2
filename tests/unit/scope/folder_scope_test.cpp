// The folder scope's picks over a small tree of real files: what each kind of pick covers, in
// the system's canonical form (on Windows, with its own separators and drive root).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scope/folder_scope.h"
#include "support/fixtures.h"

namespace orvanel::scope {
namespace {

namespace fs = std::filesystem;
using test::write_file;

class Picks : public test::TempFolderTest {
  protected:
    void SetUp() override {
        for (const char* file : {"picked/a.txt", "picked/.hidden/.x.md", "picked/sub/deep.md",
                                 "picked-two/a.txt", "kids/k.md", "kids/.k.md", "kids/sub/deep.md",
                                 "single.md", "single.md.bak", "other.md", ".dotted/in.md"})
            write_file(at(file), "x");
#ifndef _WIN32
        for (const char* file : {"st*r/in.md", "stXr/in.md"})
            write_file(at(file), "x");
#endif
    }

    // A path below the root in the form the scope compares: the system's own separators.
    fs::path at(const std::string& relative) const {
        return (root / relative).make_preferred();
    }
};

TEST_F(Picks, PicksCoverWhatTheirKindSays) {
    FolderScope scope;
    ASSERT_TRUE(scope.add_pick(at("picked"), PickKind::folder_recursive));
    ASSERT_TRUE(scope.add_pick(at("kids"), PickKind::folder_children));
    ASSERT_TRUE(scope.add_pick(at("single.md"), PickKind::file));
    ASSERT_TRUE(scope.add_pick(at(".dotted"), PickKind::folder_recursive));

    const struct {
        fs::path path;
        bool allowed;
    } cases[] = {
        {at("picked"), true},
        {at("picked/a.txt"), true},
        {at("picked/sub/deep.md"), true},
        {at("picked/.hidden"), true},
        {at("picked/.hidden/.x.md"), true},
        {at("picked/not-yet/out.docx"), true},
        {at("picked-two/a.txt"), false},
        {at("kids"), true},
        {at("kids/k.md"), true},
        {at("kids/.k.md"), true},
        {at("kids/sub"), true},
        {at("kids/sub/deep.md"), false},
        {at("kids/new/out.docx"), false},
        {at("single.md"), true},
        {at("single.md.bak"), false},
        {at("other.md"), false},
        {at(".dotted/in.md"), true},
        {root, false},
        {root.root_path(), false},
        // Only canonical forms are answered; a text with ".." that seems to lie inside is not.
        {at("picked/../other.md"), false},
        {at("picked/./a.txt"), false},
        {"picked/a.txt", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scope.is_allowed(c.path), c.allowed) << c.path;
#ifndef _WIN32
    // A name with a character Windows keeps out of names is matched as it is, not as a pattern.
    ASSERT_TRUE(scope.add_pick(at("st*r"), PickKind::folder_recursive));
    EXPECT_TRUE(scope.is_allowed(at("st*r/in.md")));
    EXPECT_FALSE(scope.is_allowed(at("stXr/in.md")));
#endif
}

TEST_F(Picks, TheRootFolderPickedRecursivelyCoversEverything) {
    FolderScope scope;
    ASSERT_TRUE(scope.add_pick(root.root_path(), PickKind::folder_recursive));
    EXPECT_TRUE(scope.is_allowed(at("other.md")));
    EXPECT_TRUE(scope.is_allowed(root.root_path()));
}

TEST_F(Picks, APickThatDoesNotExistIsRefusedAndAddsNothing) {
    FolderScope scope;
    const auto added = scope.add_pick(at("missing"), PickKind::folder_recursive);
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().find("missing"), std::string::npos) << added.error();
    EXPECT_FALSE(scope.is_allowed(at("missing")));
}

TEST_F(Picks, TheCheckSeesPicksAddedAfterItWasMadeAndOutlivesTheScope) {
    FolderCheck check;
    {
        FolderScope scope;
        check = scope.folder_check();
        EXPECT_FALSE(check(at("other.md")));
        ASSERT_TRUE(scope.add_pick(at("other.md"), PickKind::file));
        EXPECT_TRUE(check(at("other.md")));
    }
    EXPECT_TRUE(check(at("other.md")));
}

TEST_F(Picks, ReadersOnOtherThreadsSeeEveryPickWhileTheyAreAdded) {
    constexpr int kFolders = 150;
    for (int i = 0; i < kFolders; ++i)
        fs::create_directories(at("many") / std::to_string(i));
    FolderScope scope;
    ASSERT_TRUE(scope.add_pick(at("picked"), PickKind::folder_recursive));
    const auto check = scope.folder_check();

    std::atomic<int> added{0};
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                if (!check(at("picked/a.txt")))
                    ++wrong;
                // Every folder whose pick has returned must already be allowed.
                const int done = added.load();
                for (int i = 0; i < done; ++i)
                    if (!check(at("many") / std::to_string(i) / "f"))
                        ++wrong;
            }
        });
    }
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_TRUE(scope.add_pick(at("many") / std::to_string(i), PickKind::folder_recursive));
        ++added;
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace orvanel::scope
