/*
 * Checks write_file_atomically on POSIX: the target ends up with exactly the given bytes and mode,
 * or a failure reports its stage and errno and changes nothing. Each test works in its own
 * temporary folder and lists that folder afterwards, because a leftover temporary file would show
 * up there as an extra name.
 */
#include "system/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel::system {
namespace {

using std::filesystem::perms;
using test::names_in;

// Restores the process's umask when the test ends.
class ScopedUmask {
  public:
    // umask returns the previous mask while it sets the new one, so a single call both applies the
    // mask and saves the old value.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST(AtomicFile, ReplacesTheContentWithExactlyTheModeGivenAndLeavesNoTemporary) {
    const ScopedUmask strict(077);  // would take the group's and others' bits from a plain create
    const test::TempDir folder;
    const auto file = folder / "data.bin";
    // Longer than the new bytes, so remains of the old content would show in the comparison.
    test::write_file(file, "an older and longer content");
    // Under the mask 077 a plain create with 0751 would give 0700, so the mode has to be set in a
    // way the mask does not touch.
    for (const perms mode : {perms(0751), perms(0600), perms(0644)}) {
        // The length is given because the text holds a zero byte: 3 + 1 + 7 = 11. Without it the
        // string would end after "new".
        const std::string bytes("new\0content", 11);
        ASSERT_TRUE(write_file_atomically(file, bytes, mode).has_value());
        EXPECT_EQ(test::read_file(file), bytes);
        EXPECT_EQ(std::filesystem::status(file).permissions(), mode);
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"data.bin"});
    }
}

TEST(AtomicFile, CreatesAFileThatDidNotExist) {
    const test::TempDir folder;
    ASSERT_TRUE(write_file_atomically(folder / "new.json", "{}", perms(0600)).has_value());
    EXPECT_EQ(test::read_file(folder / "new.json"), "{}");
}

// An expected failure: the stage that reports it and the errno it carries.
struct FailureCase {
    std::string name;
    std::string target;  // in a folder holding only taken/inside
    AtomicWriteFailure::Stage stage;
    int error;
};

// A failed write leaves what was there as it was and no temporary file behind.
TEST(AtomicFile, AFailureTellsItsStageAndLeavesEverythingAsItWas) {
    // A missing parent folder already stops the writing stage. A folder at the target lets the
    // bytes be written and fails only at the replacement, which is the case where a temporary file
    // has to be cleaned up.
    const FailureCase cases[] = {
        {"no folder", "missing/file", AtomicWriteFailure::Stage::write, ENOENT},
        {"a folder in the way", "taken", AtomicWriteFailure::Stage::replace, EISDIR},
    };
    for (const FailureCase& c : cases) {
        const test::TempDir folder;
        test::write_file(folder / "taken" / "inside", "kept");
        const auto written = write_file_atomically(folder / c.target, "bytes", perms(0600));
        ASSERT_FALSE(written.has_value()) << c.name;
        EXPECT_EQ(written.error().stage, c.stage) << c.name;
        EXPECT_EQ(written.error().error, c.error) << c.name;
        // Also shows that the missing parent folder was not created.
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken"}) << c.name;
        EXPECT_EQ(test::read_file(folder / "taken" / "inside"), "kept") << c.name;
    }
}

TEST(AtomicFile, TemporariesBeginWithTheFilesNameAndTmp) {
    // Only the file name goes into the prefix; the folder part is dropped.
    EXPECT_EQ(atomic_temporary_prefix("/a/b/scope.json"), "scope.json.tmp-");
}

}  // namespace
}  // namespace orvanel::system
