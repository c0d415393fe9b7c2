// The file commands where POSIX alone can set the scene: links of every kind, pipes, and a
// folder swapped for a link while the commands run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fs_commands_fixture.h"
#include "system/descriptor.h"

namespace orvanel::shell {
namespace {

// Links inside the picked folder: to a file inside, to a file outside, and to nothing yet.
class FsCommandsWithLinks : public FsCommands {
  protected:
    void SetUp() override {
        FsCommands::SetUp();
        fs::create_symlink(root / "outside/b.txt", root / "picked/link-out");
        fs::create_symlink(root / "picked/a.txt", root / "picked/link-in");
        fs::create_symlink(root / "outside/nothing-yet", root / "picked/dangling");
    }
};

TEST_F(FsCommandsWithLinks, ALinkInsideThatLeadsInsideIsFollowed) {
    EXPECT_EQ(run_on("read_text_file", root / "picked/link-in").body, "alpha");
    // Through a link inside the folder to a file inside: the target is written.
    EXPECT_TRUE(run("write_text_file", {{"path", (root / "picked/link-in").string()}}, "A").ok());
    EXPECT_EQ(read_file(root / "picked/a.txt"), "A");
    // A dangling link would create its target outside: refused, nothing is created.
    IpcReply dangling = run("write_file", {{"path", (root / "picked/dangling").string()}}, "x");
    EXPECT_FALSE(dangling.ok());
    EXPECT_FALSE(fs::exists(root / "outside/nothing-yet"));
}

TEST_F(FsCommandsWithLinks, ALinkInsideThatLeadsOutIsRefusedToEveryCommand) {
    for (const char* command : {"exists", "stat", "read_dir", "read_file", "read_text_file",
                                "mkdir", "write_file", "write_text_file"}) {
        IpcReply reply = run_on(command, root / "picked/link-out");
        EXPECT_EQ(reply.body, kOutside) << command;
    }
    EXPECT_EQ(read_file(root / "outside/b.txt"), "beta");
}

TEST_F(FsCommandsWithLinks, ALinkIsListedAsALinkAndRemovedAsOne) {
    Json listing = Json::parse(run_on("read_dir", root / "picked").body);
    std::vector<std::string> names;
    for (const Json& entry : listing) {
        names.push_back(entry["name"]);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{".hidden", "a.txt", "dangling", "link-in", "link-out"}));
    EXPECT_EQ(listing[3], Json({{"is_directory", false},
                                {"is_file", true},
                                {"is_symlink", true},
                                {"name", "link-in"}}));
    // Removing a link takes the link away, never its target outside.
    EXPECT_TRUE(run_on("remove", root / "picked/link-out").ok());
    EXPECT_FALSE(fs::is_symlink(root / "picked/link-out"));
    EXPECT_EQ(read_file(root / "outside/b.txt"), "beta");
}

// A pipe would hold the worker until someone opened its other end; a device can be endless.
TEST_F(FsCommands, OnlyRegularFilesAreReadOrWritten) {
    const fs::path pipe = root / "picked/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const char* command : {"read_file", "read_text_file"}) {
        IpcReply reply = run_on(command, pipe);
        EXPECT_FALSE(reply.ok()) << command;
        EXPECT_EQ(reply.body, pipe.string() + ": not a regular file") << command;
    }
    IpcReply written = run("write_text_file", {{"path", pipe.string()}}, "x");
    EXPECT_FALSE(written.ok()) << written.body;  // no reader: the open fails at once
    ASSERT_EQ(::unlink(pipe.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    system::Descriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    written = run("write_file", {{"path", pipe.string()}}, "x");
    EXPECT_EQ(written.body, pipe.string() + ": not a regular file");
}
// The new content takes the old file's place with the old file's mode, whatever the umask; a
// file written through a link stays the link's target, and a new file gets the default mode.
TEST_F(FsCommandsWithLinks, AReplacedFileKeepsItsModeAndItsLink) {
    const mode_t mask = ::umask(077);
    for (const mode_t mode : {0640, 0755, 0604}) {
        ASSERT_EQ(::chmod((root / "picked/a.txt").c_str(), mode), 0);
        for (const bool append : {false, true}) {
            EXPECT_TRUE(run("write_file",
                            {{"path", (root / "picked/link-in").string()}, {"append", append}}, "x")
                            .ok());
            EXPECT_EQ(fs::status(root / "picked/a.txt").permissions(), fs::perms(mode)) << mode;
            EXPECT_TRUE(fs::is_symlink(root / "picked/link-in"));
        }
    }
    EXPECT_EQ(read_file(root / "picked/a.txt"), "xx");
    ASSERT_TRUE(run("write_file", {{"path", (root / "picked/fresh.txt").string()}}, "x").ok());
    EXPECT_EQ(fs::status(root / "picked/fresh.txt").permissions(), fs::perms(0600));
    ::umask(mask);
}

// A write replaces the file in one step: a reader holding the old file keeps reading the old
// content, and the new one is whole.
TEST_F(FsCommands, AReaderOfTheOldFileKeepsItsContent) {
    const fs::path file = root / "picked/a.txt";
    const system::Descriptor reader(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(run("write_file", {{"path", file.string()}}, std::string(3u << 20, 'n')).ok());
    char old[16] = {};
    EXPECT_EQ(::read(reader.get(), old, sizeof old), 5);
    EXPECT_EQ(std::string(old, 5), "alpha");
    EXPECT_EQ(read_file(file), std::string(3u << 20, 'n'));
    EXPECT_EQ(tree_of(root / "picked"),
              (std::vector<std::string>{".hidden", ".hidden/.env", "a.txt"}));
}

// Root writes any file: while this lives, the thread that made it writes only what a file's
// permissions let it (CAP_DAC_OVERRIDE leaves its effective set, and comes back from the
// permitted set at the end).
class WritesAsPermissionsSay {
  public:
    WritesAsPermissionsSay() {
        if (::syscall(SYS_capget, &header_, saved_.data()) != 0) {
            return;
        }
        auto lowered = saved_;
        lowered[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        lowered_ = ::syscall(SYS_capset, &header_, lowered.data()) == 0;
    }
    ~WritesAsPermissionsSay() {
        if (lowered_) {
            ::syscall(SYS_capset, &header_, saved_.data());
        }
    }
    WritesAsPermissionsSay(const WritesAsPermissionsSay&) = delete;
    WritesAsPermissionsSay& operator=(const WritesAsPermissionsSay&) = delete;

    bool lowered() const { return lowered_; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> saved_{};
    bool lowered_ = false;
};

// A file the user may not write is not replaced, though its folder would let a new file in.
TEST_F(FsCommands, AReadOnlyFileIsNotReplaced) {
    const WritesAsPermissionsSay as_permissions_say;
    if (::geteuid() == 0 && !as_permissions_say.lowered()) {
        GTEST_SKIP() << "root writes a read-only file, and this one cannot stop";
    }
    const fs::path file = root / "picked/a.txt";
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    for (const bool append : {false, true}) {
        IpcReply reply = run("write_file", {{"path", file.string()}, {"append", append}}, "x");
        EXPECT_EQ(reply.body, file.string() + ": Permission denied");
        EXPECT_EQ(read_file(file), "alpha");
    }
    EXPECT_EQ(tree_of(root / "picked"),
              (std::vector<std::string>{".hidden", ".hidden/.env", "a.txt"}));
}

// A link is described by its target only where the scope covers the target: a listing tells
// nothing about what lies outside.
TEST_F(FsCommandsWithLinks, AListingDescribesOnlyLinksWhoseTargetTheScopeCovers) {
    fs::create_directories(root / "picked/inner");
    fs::create_directories(root / "outside/folder");
    fs::create_directory_symlink(root / "picked/inner", root / "picked/to-inner");
    fs::create_directory_symlink(root / "outside/folder", root / "picked/to-folder-out");
    fs::create_directory_symlink(root / "picked/to-folder-out", root / "picked/via-link");
    fs::create_symlink("/dev/null", root / "picked/to-device");
    struct Case {
        const char* name;
        bool is_directory;
        bool is_file;
    };
    const Case cases[] = {
        {"link-in", false, true},        {"to-inner", true, false},  {"link-out", false, false},
        {"to-folder-out", false, false}, {"via-link", false, false}, {"dangling", false, false},
        {"to-device", false, false},
    };
    const Json listing = Json::parse(run_on("read_dir", root / "picked").body);
    for (const Case& c : cases) {
        const auto entry = std::find_if(listing.begin(), listing.end(),
                                        [&](const Json& e) { return e["name"] == c.name; });
        ASSERT_NE(entry, listing.end()) << c.name;
        EXPECT_EQ(*entry, Json({{"is_directory", c.is_directory},
                                {"is_file", c.is_file},
                                {"is_symlink", true},
                                {"name", c.name}}));
    }
}
// The listing's text is what the JSON writer makes of it, names that must be escaped and names
// that are no UTF-8 included; a pipe is neither a file nor a folder.
TEST_F(FsCommandsWithLinks, AListingIsTheJsonOfItsEntriesWhateverTheirNames) {
    fs::remove_all(root / "picked/.hidden");
    ASSERT_EQ(::mkfifo((root / "picked/pipe").c_str(), 0600), 0);
    fs::create_directory(root / "picked/folder");
    const std::string odd[] = {"quote\"d",          "back\\slash",       "tab\tline\n", "del\x7f",
                               "\xC3\xA9t\xC3\xA9", "\xFF\xFEnot utf-8", "ctl\x01"};
    for (const std::string& name : odd) {
        write_file(root / "picked" / name, "x");
    }
    struct Row {
        std::string name;
        bool is_directory = false;
        bool is_file = false;
        bool is_symlink = false;
    };
    std::vector<Row> rows = {
        {"a.txt", false, true},         {"dangling", false, false, true}, {"folder", true},
        {"link-in", false, true, true}, {"link-out", false, false, true}, {"pipe"}};
    for (const std::string& name : odd) {
        rows.push_back({name, false, true});
    }
    std::ranges::sort(rows, {}, &Row::name);
    Json expected = Json::array();
    for (const Row& row : rows) {
        expected.push_back({{"is_directory", row.is_directory},
                            {"is_file", row.is_file},
                            {"is_symlink", row.is_symlink},
                            {"name", row.name}});
    }
    const IpcReply reply = run_on("read_dir", root / "picked");
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(reply.body, to_json_text(expected));
}
TEST_F(FsCommands, OutsideTheScopeWhatExistsAndWhatDoesNotGetTheSameRefusal) {
    const std::string paths[] = {
        "/root/..",
        "/no-such-top-folder/..",
        "/no-such-top-folder/../x",
        (root / "outside/..").string(),
        (root / "outside/none/..").string(),
        (root / "no-such/..").string(),
        (root / "no-such/../outside/b.txt").string(),
        (root / "picked/none/../../outside/b.txt").string(),
    };
    for (const std::string& path : paths) {
        for (const char* command :
             {"exists", "stat", "read_dir", "read_file", "mkdir", "write_file", "remove"}) {
            EXPECT_EQ(run(command, {{"path", path}}).body, kOutside) << command << " " << path;
        }
    }
    // Inside the scope the reason is still told.
    EXPECT_EQ(run_on("stat", root / "picked/none").body,
              (root / "picked/none").string() + ": No such file or directory");
}
// Swaps two names again and again (renameat2 RENAME_EXCHANGE) until it is dropped, as a program
// with write access to a picked folder could, counting its swaps; leaves them as they were.
class Swapper {
  public:
    Swapper(fs::path one, fs::path other)
        : one_(std::move(one)), other_(std::move(other)), thread_([this] { run(); }) {
        while (swaps_.load() < 2) {
            std::this_thread::yield();  // running: the commands below race it from the start
        }
    }
    ~Swapper() {
        stop_ = true;
        thread_.join();
        if (swaps_.load() % 2 != 0) {
            exchange();
        }
    }
    long swaps() const { return swaps_.load(); }

  private:
    bool exchange() {
        return ::renameat2(AT_FDCWD, one_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE) == 0;
    }
    void run() {
        while (!stop_) {
            if (exchange()) {
                ++swaps_;
            }
        }
    }
    fs::path one_;
    fs::path other_;
    std::atomic<bool> stop_ = false;
    std::atomic<long> swaps_ = 0;
    std::thread thread_;
};

// The picked folder "picked/sub" keeps trading places with "picked/door", a link to a folder
// outside that holds files of the same names, while the page writes, reads and removes in it.
TEST_F(FsCommands, AFolderSwappedForALinkNeverLeadsOutside) {
    write_file(root / "picked/sub/secret.txt", "inside");
    write_file(root / "outside/secret.txt", "OUTSIDE");
    write_file(root / "outside/victim/keep.txt", "keep");
    fs::create_symlink(root / "outside", root / "picked/door");
    const std::vector<std::string> outside_before = tree_of(root / "outside");
    // The real sub-folder, whichever name it has at the moment: the victim is put back through it.
    system::Descriptor sub(::open((root / "picked/sub").c_str(), O_PATH | O_DIRECTORY));
    ASSERT_GE(sub.get(), 0);

    constexpr int kRounds = 10000;
    int outside_reads = 0;
    int checked_reads = 0;  // reads that passed the scope check: the race came after it
    int answered = 0;
    long swaps = 0;
    {
        Swapper swapper(root / "picked/sub", root / "picked/door");
        for (int round = 0; round < kRounds; ++round) {
            ::mkdirat(sub.get(), "victim", 0777);
            system::Descriptor(::openat(sub.get(), "victim/keep.txt", O_WRONLY | O_CREAT, 0666));
            const std::string name = "new-" + std::to_string(round % 4) + ".txt";
            run("write_text_file", {{"path", (root / "picked/sub" / name).string()}}, "written");
            run_on("mkdir", root / "picked/sub/made/deeper", {{"recursive", true}});
            IpcReply read = run_on("read_text_file", root / "picked/sub/secret.txt");
            outside_reads += read.body == "OUTSIDE" ? 1 : 0;
            checked_reads += read.body != kOutside ? 1 : 0;
            run_on("remove", root / "picked/sub/victim", {{"recursive", true}});
            ++answered;
        }
        swaps = swapper.swaps();
    }
    EXPECT_EQ(answered, kRounds);
    EXPECT_GT(swaps, 2);
    EXPECT_GT(checked_reads, 0);
    EXPECT_EQ(outside_reads, 0);
    EXPECT_EQ(tree_of(root / "outside"), outside_before) << "nothing made or removed outside";
    EXPECT_EQ(read_file(root / "outside/secret.txt"), "OUTSIDE");
    EXPECT_TRUE(fs::is_symlink(root / "picked/door"));
}

}  // namespace
}  // namespace orvanel::shell
