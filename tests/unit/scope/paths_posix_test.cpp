/*
 * Tests how a path given as text becomes a canonical one, through three functions that differ in
 * what may be missing. resolve_existing needs the whole path to be there, resolve_new lets the end
 * be missing, and nearest_existing gives the existing place where a path would lie. Each test runs
 * a table of texts from inside picked, so relative texts have a known base, and an empty
 * expectation means the call must fail.
 */
#include "scope/folder_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/fixtures.h"

namespace fs = std::filesystem;
using orvanel::scope::nearest_existing;
using orvanel::scope::resolve_existing;
using orvanel::scope::resolve_new;
using orvanel::test::write_file;

namespace {

// Runs a test body from inside `folder`, and goes back afterwards.
class InFolder {
  public:
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
        // The old folder is stored before the change. If the change throws, the destructor does
        // not run, and none is needed as nothing has moved.
        fs::current_path(folder);
    }
    ~InFolder() { fs::current_path(previous_); }

  private:
    fs::path previous_;
};

class Paths : public orvanel::test::TempFolderTest {
  protected:
    // Two links lead out of picked, one to a folder and one to a file. The third points to a name
    // that is never created.
    void SetUp() override {
        write_file(root / "picked/notes.md", "x");
        write_file(root / "elsewhere/secret.md", "x");
        fs::create_directory_symlink(root / "elsewhere", root / "picked/door");
        fs::create_symlink(root / "elsewhere/secret.md", root / "picked/secret-link.md");
        fs::create_symlink(root / "nowhere", root / "picked/dangling");
    }
};

TEST_F(Paths, ResolveExistingGivesTheCanonicalTarget) {
    InFolder here(root / "picked");
    // The last text gives its length, 5, because a string built from the literal alone would stop
    // at the zero byte. A resolver that cut it there would find notes.md and wrongly succeed.
    const struct {
        std::string text;
        std::optional<fs::path> expected;  // none: a failure
    } cases[] = {
        {(root / "picked/notes.md").string(), root / "picked/notes.md"},
        {(root / "picked").string() + "/", root / "picked"},
        {(root / "picked/./notes.md").string(), root / "picked/notes.md"},
        {(root / "picked/../elsewhere/secret.md").string(), root / "elsewhere/secret.md"},
        {(root / "picked/door/secret.md").string(), root / "elsewhere/secret.md"},
        {(root / "picked/secret-link.md").string(), root / "elsewhere/secret.md"},
        {"notes.md", root / "picked/notes.md"},
        {"../elsewhere", root / "elsewhere"},
        {(root / "picked/missing.md").string(), std::nullopt},
        {(root / "picked/dangling").string(), std::nullopt},
        {(root / "picked/notes.md/inside").string(), std::nullopt},
        {"", std::nullopt},
        {std::string(root / "picked/notes.md") + std::string("\0.txt", 5), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve_existing(c.text);
        if (c.expected) {
            ASSERT_TRUE(resolved) << c.text << ": " << resolved.error();
            EXPECT_EQ(*resolved, *c.expected) << c.text;
        } else {
            // The streamed part runs only when the check fails, so value() is not called on a
            // result that holds an error.
            EXPECT_FALSE(resolved) << c.text << " -> " << resolved.value();
        }
    }
}

TEST_F(Paths, ResolveNewResolvesTheNearestExistingFolder) {
    write_file(root / "picked/taken.txt", "x");
    InFolder here(root / "picked");
    // The existing part is made canonical and the rest is appended: in picked/door/new/out.docx
    // the door becomes elsewhere, which gives elsewhere/new/out.docx. A regular file in the place
    // of a folder, as with taken.txt, does not make resolving fail.
    const struct {
        std::string text;
        std::optional<fs::path> expected;
    } cases[] = {
        {(root / "picked/out.docx").string(), root / "picked/out.docx"},
        {(root / "picked/notes.md").string(), root / "picked/notes.md"},
        {(root / "picked/new/deeper/out.docx").string(), root / "picked/new/deeper/out.docx"},
        {(root / "picked/door/new/out.docx").string(), root / "elsewhere/new/out.docx"},
        {(root / "picked/../elsewhere/out.docx").string(), root / "elsewhere/out.docx"},
        {(root / "picked//new/./out.docx").string(), root / "picked/new/out.docx"},
        {(root / "picked/out.docx").string() + "/", root / "picked/out.docx"},
        {(root / "picked/taken.txt/out.docx").string(), root / "picked/taken.txt/out.docx"},
        {".hidden/out.docx", root / "picked/.hidden/out.docx"},
        {"out.docx", root / "picked/out.docx"},
        // ".." after a folder that is not there would climb out of what the text seems to name.
        {(root / "picked/new/../../elsewhere/out.docx").string(), std::nullopt},
        {(root / "picked/new/..").string(), std::nullopt},
        {(root / "picked/dangling/out.docx").string(), std::nullopt},
        {"/", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {std::string(root / "picked/a") + std::string("\0/b.docx", 8), std::nullopt},
        // Longer than the system can name: its folders could not be used once made.
        {(root / "picked").string() +
             [] {
                 // Thirty names of 201 bytes with their slashes make 6030, over Linux's path limit
                 // of 4096. Each name alone stays under the usual 255, so it is the total length
                 // that fails.
                 std::string deep;
                 for (int i = 0; i < 30; ++i)
                     deep += "/" + std::string(200, 'd');
                 return deep;
             }() +
             "/out.docx",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto resolved = resolve_new(c.text);
        if (c.expected) {
            ASSERT_TRUE(resolved) << c.text << ": " << resolved.error();
            EXPECT_EQ(*resolved, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(resolved) << c.text << " -> " << resolved.value();
        }
    }
    // Checked after the whole table, since several of its texts lead through picked/new.
    EXPECT_FALSE(fs::exists(root / "picked/new")) << "resolving creates nothing";
}

TEST_F(Paths, NearestExistingIsWhereAnUnresolvedPathWouldLie) {
    InFolder here(root / "picked");
    // Unlike resolve_new, this accepts ".." after a missing folder, and an empty text, which
    // stands for the current folder. For picked/new/deeper/.. the answer is picked, the last
    // folder that exists on the way.
    const struct {
        std::string text;
        std::optional<fs::path> expected;
    } cases[] = {
        {(root / "picked/notes.md").string(), root / "picked/notes.md"},
        {(root / "picked/new/deeper/..").string(), root / "picked"},
        {(root / "picked/door/new/..").string(), root / "elsewhere"},
        {(root / "picked/dangling/x").string(), std::nullopt},  // the link leads nowhere known
        {"/no-such-top-folder/..", fs::path("/")},
        {"new/x", root / "picked"},
        {"", root / "picked"},
        {std::string(root / "picked") + std::string("\0/x", 3), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto place = nearest_existing(c.text);
        if (c.expected) {
            ASSERT_TRUE(place) << c.text << ": " << place.error();
            EXPECT_EQ(*place, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(place) << c.text;
        }
    }
}

}  // namespace
