#include "system/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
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
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

  private:
    mode_t old_;
};

TEST(AtomicFile, ReplacesTheContentWithExactlyTheModeGivenAndLeavesNoTemporary) {
    const ScopedUmask strict(077);  // would take the group's and others' bits from a plain create
    const test::TempDir folder;
    const auto file = folder / "data.bin";
    test::write_file(file, "an older and longer content");
    for (const perms mode : {perms(0751), perms(0600), perms(0644)}) {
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

struct FailureCase {
    std::string name;
    std::string target;  // in a folder holding only taken/inside
    AtomicWriteFailure::Stage stage;
    int error;
};

// A failed write leaves what was there as it was and no temporary file behind.
TEST(AtomicFile, AFailureTellsItsStageAndLeavesEverythingAsItWas) {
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
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken"}) << c.name;
        EXPECT_EQ(test::read_file(folder / "taken" / "inside"), "kept") << c.name;
    }
}

Descriptor held_folder(const std::filesystem::path& folder) {
    return Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Written piece by piece, the file is the old one until the commit, and a writer dropped before
// it leaves the file as it was and no temporary behind.
TEST(AtomicFile, AStreamedWriteShowsOnlyOnceCommitted) {
    const test::TempDir folder;
    const auto file = folder / "data.bin";
    test::write_file(file, "old");
    for (const bool commit : {false, true}) {
        {
            auto writer = AtomicFile::begin(held_folder(folder.path()), "data.bin");
            ASSERT_TRUE(writer.has_value());
            ASSERT_TRUE(writer->write("new ").has_value());
            ASSERT_TRUE(writer->write("content").has_value());
            EXPECT_EQ(test::read_file(file), "old");
            if (commit) {
                ASSERT_TRUE(writer->commit().has_value());
            }
        }
        EXPECT_EQ(test::read_file(file), commit ? "new content" : "old");
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"data.bin"}) << commit;
    }
}

// The old content copied first, then the new bytes: an append that lands whole or not at all,
// with the file's own mode kept when none is given.
TEST(AtomicFile, CopiesAnOpenFileAndKeepsTheFilesMode) {
    const ScopedUmask strict(077);
    const test::TempDir folder;
    const auto file = folder / "log.txt";
    test::write_file(file, std::string(300 * 1024, 'a'));
    std::filesystem::permissions(file, perms(0664));
    const Descriptor old(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    auto writer = AtomicFile::begin(held_folder(folder.path()), "log.txt");
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->copy_from(old.get()).has_value());
    ASSERT_TRUE(writer->write("+b").has_value());
    ASSERT_TRUE(writer->commit().has_value());
    EXPECT_EQ(test::read_file(file), std::string(300 * 1024, 'a') + "+b");
    EXPECT_EQ(std::filesystem::status(file).permissions(), perms(0664));
}

// A commit that cannot rename (a folder took the name) fails at the replace stage and removes
// its temporary; the folder is untouched.
TEST(AtomicFile, AFailedCommitRemovesItsTemporary) {
    const test::TempDir folder;
    test::write_file(folder / "taken" / "inside", "kept");
    auto writer = AtomicFile::begin(held_folder(folder.path()), "taken", perms(0600));
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write("bytes").has_value());
    const auto committed = writer->commit();
    ASSERT_FALSE(committed.has_value());
    EXPECT_EQ(committed.error().stage, AtomicWriteFailure::Stage::replace);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken"});
}

TEST(AtomicFile, TemporariesBeginWithTheFilesNameAndTmp) {
    EXPECT_EQ(atomic_temporary_prefix("/a/b/scope.json"), "scope.json.tmp-");
}

}  // namespace
}  // namespace orvanel::system
