/*
 * Runs the file commands on a real temporary tree, with links, pipes and a second thread that
 * swaps names, and checks both the replies and what is left on the disk. The fixture builds a
 * picked folder next to one that is not picked, and its helpers turn a command name, arguments and
 * body into a request that is checked against the fixture's scope. A refusal by the scope has one
 * fixed text, which tells it apart from an error of the system. The later tests cover how deep a
 * pick reaches and what happens when a folder becomes a link while commands run.
 */
#include "shell/facilities/fs_commands.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/body_reader.h"
#include "support/temp_dir.h"
#include "system/descriptor.h"

namespace orvanel::shell {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// A picked folder beside folders that were not picked.
class FsCommands : public ::testing::Test {
  protected:
    // The root is made canonical first, so the paths built from it hold no links but the ones made
    // below, and the error texts can be compared with them exactly.
    void SetUp() override {
        root = fs::canonical(temp.path());
        write_file(root / "picked/a.txt", "alpha");
        write_file(root / "picked/.hidden/.env", "secret=1");
        write_file(root / "outside/b.txt", "beta");
        // Three kinds of link: to an existing file outside, to a file inside, and to a name
        // outside that does not exist. The last one matters for writes, which could create the
        // target.
        fs::create_symlink(root / "outside/b.txt", root / "picked/link-out");
        fs::create_symlink(root / "picked/a.txt", root / "picked/link-in");
        fs::create_symlink(root / "outside/nothing-yet", root / "picked/dangling");
        // Only "picked" is in the scope. A failure here ends the setup, and the test's body is
        // then not run.
        ASSERT_TRUE(scope.add_pick(root / "picked", atelier::PickKind::folder_recursive));
    }

    // Adds the "fs:" prefix and hands the data over as the request's body. The check is taken from
    // the scope at each call, after the picks a test has added by then.
    IpcReply run(const std::string& command, Json args, std::string data = {}) {
        return run_fs_command({"fs:" + command, std::move(args), test::body_of(std::move(data))},
                              scope.folder_check());
    }
    // Puts the path among the other arguments; "more" is a copy, so the caller's object does not
    // change.
    IpcReply run_on(const std::string& command, const fs::path& path, Json more = Json::object()) {
        more["path"] = path.string();
        return run(command, std::move(more));
    }

    TempDir temp;
    fs::path root;
    atelier::FolderScope scope;
};

// The tests compare whole replies with this text, so a refusal that also named the path or the
// reason would fail them.
constexpr const char* kOutside = "outside the folders you opened";

TEST_F(FsCommands, ReadsInsideThePickedFolderIncludingDotFiles) {
    EXPECT_EQ(run_on("read_text_file", root / "picked/a.txt").body, "alpha");
    IpcReply bytes = run_on("read_file", root / "picked/.hidden/.env");
    EXPECT_EQ(bytes.content_type, "application/octet-stream");
    EXPECT_EQ(bytes.body, "secret=1");
    // The link is followed, and its target lies inside the picked folder.
    EXPECT_EQ(run_on("read_text_file", root / "picked/link-in").body, "alpha");
    EXPECT_EQ(run_on("exists", root / "picked/a.txt").body, "true");
    // A missing file inside the scope is an ordinary answer of "false", not a failure.
    EXPECT_EQ(run_on("exists", root / "picked/none.txt").body, "false");
}

// A pipe would hold the worker until someone opened its other end; a device can be endless.
TEST_F(FsCommands, OnlyRegularFilesAreReadOrWritten) {
    const fs::path pipe = root / "picked/pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Nobody has the pipe open for writing, so a plain blocking open would never return here.
    for (const char* command : {"read_file", "read_text_file"}) {
        IpcReply reply = run_on(command, pipe);
        EXPECT_FALSE(reply.ok()) << command;
        EXPECT_EQ(reply.body, pipe.string() + ": not a regular file") << command;
    }
    IpcReply written = run("write_text_file", {{"path", pipe.string()}}, "x");
    EXPECT_FALSE(written.ok()) << written.body;  // no reader: the open fails at once
    ASSERT_EQ(::unlink(pipe.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opening for reading with O_NONBLOCK succeeds without a writer. With this reader in place,
    // the open for writing can succeed too, so the refusal below has to come from looking at what
    // kind of file was opened.
    system::Descriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0);
    written = run("write_file", {{"path", pipe.string()}}, "x");
    EXPECT_EQ(written.body, pipe.string() + ": not a regular file");
    // A folder gets the system's own error text, not the one for pipes.
    EXPECT_EQ(run_on("read_text_file", root / "picked").body,
              (root / "picked").string() + ": Is a directory");
}

TEST_F(FsCommands, EveryCommandRefusesPathsOutsideTheScopeBeforeTouchingThem) {
    // "picked-not" begins with the same letters as "picked", so comparing the paths as plain text
    // would let it through. The root is refused because a pick does not reach upwards to its
    // parent.
    const fs::path outside[] = {
        root / "outside/b.txt",
        root / "picked/../outside/b.txt",  // climbs out through ".."
        root / "picked/link-out",          // a link inside that leads out
        root / "outside/new.txt",          // does not exist: its folder decides
        root / "outside/new/deeper/file", root / "picked-not/x", root,
    };
    for (const fs::path& path : outside) {
        // Seven paths and eight commands make 56 refusals. "remove" is tried apart from them
        // below, since it acts on a link itself and may take "link-out" away.
        for (const char* command : {"exists", "stat", "read_dir", "read_file", "read_text_file",
                                    "mkdir", "write_file", "write_text_file"}) {
            IpcReply reply = run_on(command, path);
            EXPECT_FALSE(reply.ok()) << command << " " << path;
            EXPECT_EQ(reply.body, kOutside) << command << " " << path;
        }
    }
    // The refused writes carried an empty body, so one that got through would have emptied this
    // file.
    EXPECT_EQ(read_file(root / "outside/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(root / "outside/new.txt"));
    EXPECT_EQ(run_on("remove", root / "outside/b.txt").body, kOutside);
    EXPECT_EQ(run_on("remove", root / "picked/../outside/b.txt").body, kOutside);
    EXPECT_TRUE(fs::exists(root / "outside/b.txt"));
}

TEST_F(FsCommands, WritesGoOnlyWhereTheScopeAllows) {
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty.
    std::string bytes("\x00\x01\xfe\xff", 4);
    EXPECT_TRUE(run("write_file", {{"path", (root / "picked/new.bin").string()}}, bytes).ok());
    EXPECT_EQ(read_file(root / "picked/new.bin"), bytes);
    // With "append" the four bytes stay and the new text follows them, also when the first write
    // was binary and the second is text.
    EXPECT_TRUE(run("write_text_file",
                    {{"path", (root / "picked/new.bin").string()}, {"append", true}}, "more")
                    .ok());
    EXPECT_EQ(read_file(root / "picked/new.bin"), bytes + "more");
    // Through a link inside the folder to a file inside: the target is written.
    EXPECT_TRUE(run("write_text_file", {{"path", (root / "picked/link-in").string()}}, "A").ok());
    // The new text is shorter than "alpha", so this also shows that a write without "append" drops
    // the old contents.
    EXPECT_EQ(read_file(root / "picked/a.txt"), "A");
    // A dangling link would create its target outside: refused, nothing is created.
    IpcReply dangling = run("write_file", {{"path", (root / "picked/dangling").string()}}, "x");
    EXPECT_FALSE(dangling.ok());
    EXPECT_FALSE(fs::exists(root / "outside/nothing-yet"));
    // A missing folder is not created by a write.
    IpcReply missing = run("write_file", {{"path", (root / "picked/no/such.txt").string()}}, "x");
    EXPECT_FALSE(missing.ok());
    // The folder is missing but inside the scope, so the system's reason is given and not the
    // scope's refusal.
    EXPECT_NE(missing.body.find("No such file or directory"), std::string::npos) << missing.body;
}

TEST_F(FsCommands, FoldersAreMadeListedAndRemoved) {
    EXPECT_FALSE(run_on("mkdir", root / "picked/x/y").ok());  // no parent, not recursive
    EXPECT_TRUE(run_on("mkdir", root / "picked/x/y", {{"recursive", true}}).ok());
    EXPECT_TRUE(fs::is_directory(root / "picked/x/y"));
    // Without "recursive", a folder that is already there is an error.
    EXPECT_EQ(run_on("mkdir", root / "picked/x").body,
              (root / "picked/x").string() + ": File exists");

    Json listing = Json::parse(run_on("read_dir", root / "picked").body);
    std::vector<std::string> names;
    for (const Json& entry : listing) {
        names.push_back(entry["name"]);
    }
    // The listing is expected in sorted order: "." comes before the letters, and "link-in" before
    // "link-out". The index 3 used below depends on this order.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.txt", "dangling", "link-in",
                                               "link-out", "x"}));
    // The whole entry is compared, so a field added to the listing has to be added here. The link
    // counts as a file because its target is in the scope.
    EXPECT_EQ(listing[3], Json({{"is_directory", false},
                                {"is_file", true},
                                {"is_symlink", true},
                                {"name", "link-in"}}));

    EXPECT_FALSE(run_on("remove", root / "picked/x").ok());  // not empty
    EXPECT_TRUE(run_on("remove", root / "picked/x", {{"recursive", true}}).ok());
    EXPECT_FALSE(fs::exists(root / "picked/x"));
    // Removing a link takes the link away, never its target outside.
    EXPECT_TRUE(run_on("remove", root / "picked/link-out").ok());
    // Asks about the link itself; fs::exists would follow it and answer for the target.
    EXPECT_FALSE(fs::is_symlink(root / "picked/link-out"));
    EXPECT_EQ(read_file(root / "outside/b.txt"), "beta");
    // Removing something that is not there fails, even inside the scope.
    EXPECT_FALSE(run_on("remove", root / "picked/gone").ok());
}

// A link is described by its target only where the scope covers the target: a listing tells
// nothing about what lies outside.
TEST_F(FsCommands, AListingDescribesOnlyLinksWhoseTargetTheScopeCovers) {
    fs::create_directories(root / "picked/inner");
    fs::create_directories(root / "outside/folder");
    fs::create_directory_symlink(root / "picked/inner", root / "picked/to-inner");
    fs::create_directory_symlink(root / "outside/folder", root / "picked/to-folder-out");
    // A link to a link: its first step stays in the picked folder and its second leaves it. Where
    // the chain ends decides, so it is described like "to-folder-out".
    fs::create_directory_symlink(root / "picked/to-folder-out", root / "picked/via-link");
    fs::create_symlink("/dev/null", root / "picked/to-device");
    struct Case {
        const char* name;
        bool is_directory;
        bool is_file;
    };
    // A link whose target is not covered has both flags false, just as a dangling one has, so the
    // listing does not tell them apart.
    const Case cases[] = {
        {"link-in", false, true},        {"to-inner", true, false},  {"link-out", false, false},
        {"to-folder-out", false, false}, {"via-link", false, false}, {"dangling", false, false},
        {"to-device", false, false},
    };
    const Json listing = Json::parse(run_on("read_dir", root / "picked").body);
    for (const Case& c : cases) {
        const auto entry = std::find_if(listing.begin(), listing.end(),
                                        [&](const Json& e) { return e["name"] == c.name; });
        // Must stop the test when the entry is missing, because the next check dereferences it.
        ASSERT_NE(entry, listing.end()) << c.name;
        EXPECT_EQ(*entry, Json({{"is_directory", c.is_directory},
                                {"is_file", c.is_file},
                                {"is_symlink", true},
                                {"name", c.name}}));
    }
}

// A read answers with the whole file, so a file over 100 MiB is refused unread.
TEST_F(FsCommands, AReadOfAFileOver100MiBIsRefused) {
    constexpr std::uintmax_t kLimit = 100u << 20;
    const fs::path file = root / "picked/big.bin";
    write_file(file, "x");
    // Growing the file fills it with zero bytes up to exactly 104857600, so the test needs no
    // buffer of that size to make it. This size is still answered in full.
    fs::resize_file(file, kLimit);
    for (const char* command : {"read_file", "read_text_file"}) {
        const IpcReply reply = run_on(command, file);
        // Only the start of the body goes into the message; otherwise a failure could print the
        // whole 100 MiB.
        EXPECT_TRUE(reply.ok()) << command << ": " << reply.body.substr(0, 200);
        EXPECT_EQ(reply.body.size(), kLimit) << command;
    }
    // One byte more is enough for the refusal, which shows that the limit itself is included.
    fs::resize_file(file, kLimit + 1);
    for (const char* command : {"read_file", "read_text_file"}) {
        const IpcReply reply = run_on(command, file);
        EXPECT_FALSE(reply.ok()) << command;
        EXPECT_EQ(reply.body.substr(0, 200),
                  file.string() + ": the file is larger than 100 MiB, the most one read returns")
            << command;
    }
}

TEST_F(FsCommands, StatReportsTheTarget) {
    Json info = Json::parse(run_on("stat", root / "picked/a.txt").body);
    // The five bytes of "alpha".
    EXPECT_EQ(info["size"], 5);
    EXPECT_EQ(info["is_file"], true);
    EXPECT_EQ(info["is_directory"], false);
    EXPECT_EQ(info["readonly"], false);
    // The bound has the size of a present-day time in milliseconds; a time given in seconds is
    // about a thousand times smaller and would fail.
    EXPECT_GT(info["modified_ms"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(Json::parse(run_on("stat", root / "picked").body)["is_directory"], true);
    EXPECT_FALSE(run_on("stat", root / "picked/none").ok());
}

TEST_F(FsCommands, APathMustBeGiven) {
    // A missing path, a number and a null get the same message. None of them is converted to text,
    // so 7 does not become a file named "7".
    for (const Json& args : {Json::object(), Json({{"path", 7}}), Json({{"path", nullptr}})}) {
        IpcReply reply = run("read_file", args);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.body, "the argument \"path\" must be a string");
    }
    // An empty text is a string, so it passes the check above, but it still has to fail.
    EXPECT_FALSE(run("read_file", {{"path", ""}}).ok());
    // The path is a good one inside the scope, so the failure is down to the command name.
    EXPECT_FALSE(run("copy_file", {{"path", (root / "picked/a.txt").string()}}).ok());
}

TEST_F(FsCommands, ARelativePathIsTakenFromTheCurrentFolder) {
    fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back as soon as both replies
    // are in, before they are checked and before the temporary folder goes away.
    fs::current_path(root / "picked");
    IpcReply reply = run("read_text_file", {{"path", "a.txt"}});
    IpcReply outside = run("read_text_file", {{"path", "../outside/b.txt"}});
    fs::current_path(before);
    EXPECT_EQ(reply.body, "alpha");
    EXPECT_EQ(outside.body, kOutside);
}

TEST_F(FsCommands, AFolderPickedWithoutRecursionCoversItsEntriesOnly) {
    write_file(root / "kids/k.txt", "k");
    write_file(root / "kids/sub/deep.txt", "d");
    ASSERT_TRUE(scope.add_pick(root / "kids", atelier::PickKind::folder_children));
    // Listing needs only the entries of "kids". "sub" shows up as one of them, though what it
    // holds is out of reach.
    EXPECT_TRUE(run_on("read_dir", root / "kids").ok());
    EXPECT_EQ(run_on("read_text_file", root / "kids/k.txt").body, "k");
    EXPECT_EQ(run_on("read_text_file", root / "kids/sub/deep.txt").body, kOutside);
}

TEST_F(FsCommands, OutsideTheScopeWhatExistsAndWhatDoesNotGetTheSameRefusal) {
    // The paths come in existing and missing variants, such as "outside/.." and "outside/none/..".
    // A system error for the missing ones would tell the page which names exist outside, so the
    // scope has to answer before any such error shows. Joining with "/" does not tidy the paths,
    // so each ".." reaches the command as written.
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

// Every file below a folder, by its path relative to the folder: what a command changed.
std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // fs::relative resolves links, so a link would appear under its target's path; the trees
        // listed here hold none.
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    // The iterator gives no fixed order, and two lists can only be compared once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// How deep each kind of pick reaches, for the commands that touch more than their target.
TEST(FsScopeDepth, EachPickKindBoundsListingsAndRecursiveRemovals) {
    using atelier::PickKind;
    // "runs" asks for a successful reply; "outside" asks for the scope's refusal and an unchanged
    // tree.
    enum Outcome { runs, outside };
    // A command that reaches below its target needs a pick that covers what it would touch there.
    // With "p" picked as a folder and its entries, "sub" is covered but "sub/s.txt" is not, so
    // neither listing nor removing "sub" runs, while the same commands run on "empty". Removing
    // "p" itself fails for the same reason.
    const struct {
        PickKind kind;
        const char* pick;  // below the folder "p"
        const char* command;
        const char* target;
        Outcome outcome;
    } cases[] = {
        {PickKind::folder_children, "", "read_dir", "", runs},
        {PickKind::folder_children, "", "read_dir", "sub", outside},
        {PickKind::folder_children, "", "read_dir", "empty", runs},  // nothing below to show
        {PickKind::folder_children, "", "read_text_file", "sub/s.txt", outside},
        {PickKind::folder_children, "", "remove", "f.txt", runs},
        {PickKind::folder_children, "", "remove", "sub", outside},
        {PickKind::folder_children, "", "remove", "empty", runs},
        {PickKind::folder_children, "", "remove", "", outside},
        {PickKind::folder_recursive, "", "read_dir", "sub", runs},
        {PickKind::folder_recursive, "", "read_dir", "sub/deep", runs},
        {PickKind::folder_recursive, "", "remove", "sub", runs},
        {PickKind::folder_recursive, "", "remove", "", runs},
        {PickKind::file, "f.txt", "read_text_file", "f.txt", runs},
        {PickKind::file, "f.txt", "remove", "f.txt", runs},
        {PickKind::file, "f.txt", "read_dir", "", outside},
        {PickKind::file, "f.txt", "remove", "", outside},
        // A sub-folder picked with its entries, inside a folder picked with its entries.
        {PickKind::folder_children, "sub", "read_dir", "sub", runs},
        {PickKind::folder_children, "sub", "remove", "sub", outside},
    };
    for (const auto& c : cases) {
        const char* kind = c.kind == PickKind::file              ? "file"
                           : c.kind == PickKind::folder_children ? "folder and entries"
                                                                 : "folder and all below";
        const std::string label =
            std::string(c.command) + " p/" + c.target + " with p/" + c.pick + " picked as " + kind;
        // Each row gets a new tree and a new scope, because a removal in one row would change the
        // next.
        TempDir temp;
        const fs::path root = fs::canonical(temp.path());
        const fs::path p = root / "p";
        write_file(p / "f.txt", "f");
        write_file(p / "sub/s.txt", "s");
        write_file(p / "sub/deep/d.txt", "d");
        fs::create_directories(p / "empty");
        atelier::FolderScope scope;
        // An empty pick or target leaves the path with a "/" at its end, so these rows also cover
        // that spelling of the folder.
        ASSERT_TRUE(scope.add_pick(p / c.pick, c.kind)) << label;
        // This pair of picks covers "sub" and its entries, but not "sub/deep/d.txt". Listing "sub"
        // therefore runs, and removing it does not.
        if (std::string_view(c.pick) == "sub") {
            ASSERT_TRUE(scope.add_pick(p, PickKind::folder_children)) << label;
        }
        const std::vector<std::string> before = tree_of(root);

        Json args = {{"path", (p / c.target).string()}, {"recursive", true}};
        IpcReply reply =
            run_fs_command({std::string("fs:") + c.command, args, {}}, scope.folder_check());
        if (c.outcome == outside) {
            EXPECT_EQ(reply.body, kOutside) << label;
            // Reading the reply is not enough: a removal that deleted "f.txt" and only then met
            // something out of reach would also be refused.
            EXPECT_EQ(tree_of(root), before) << label << ": nothing is removed";
        } else {
            EXPECT_TRUE(reply.ok()) << label << ": " << reply.body;
        }
    }
}

// Swaps two names again and again (renameat2 RENAME_EXCHANGE) until it is dropped, as a program
// with write access to a picked folder could, counting its swaps; leaves them as they were.
class Swapper {
  public:
    // The thread starts in the initializer list and uses the other members at once, so they have
    // to be ready before it.
    Swapper(fs::path one, fs::path other)
        : one_(std::move(one)), other_(std::move(other)), thread_([this] { run(); }) {
        // Two swaps show that the exchange works here and that both arrangements have occurred. If
        // the exchange kept failing, this loop would not end.
        while (swaps_.load() < 2) {
            std::this_thread::yield();  // running: the commands below race it from the start
        }
    }
    // The thread is joined before the count is read, so no swap can follow the reading. An odd
    // count, say 7, means the names are the wrong way round, and one more exchange puts them back.
    ~Swapper() {
        stop_ = true;
        thread_.join();
        if (swaps_.load() % 2 != 0) {
            exchange();
        }
    }
    long swaps() const { return swaps_.load(); }

  private:
    // The exchange is a single step for the file system: both names exist at every moment, and a
    // command finds either the folder or the link, not a gap.
    bool exchange() {
        return ::renameat2(AT_FDCWD, one_.c_str(), AT_FDCWD, other_.c_str(), RENAME_EXCHANGE) == 0;
    }
    void run() {
        while (!stop_) {
            // Only successful swaps count, which is what lets the destructor tell from odd or even
            // where the names are.
            if (exchange()) {
                ++swaps_;
            }
        }
    }
    fs::path one_;
    fs::path other_;
    std::atomic<bool> stop_ = false;
    std::atomic<long> swaps_ = 0;
    // Declared last, so the paths and both atomics are initialized before the thread starts to use
    // them.
    std::thread thread_;
};

// The picked folder "picked/sub" keeps trading places with "picked/door", a link to a folder
// outside that holds files of the same names, while the page writes, reads and removes in it.
TEST_F(FsCommands, AFolderSwappedForALinkNeverLeadsOutside) {
    // The two files share a name but not their text, so a read shows which folder it reached.
    write_file(root / "picked/sub/secret.txt", "inside");
    write_file(root / "outside/secret.txt", "OUTSIDE");
    write_file(root / "outside/victim/keep.txt", "keep");
    fs::create_symlink(root / "outside", root / "picked/door");
    // Taken before the swapping starts, as the state that must be found again at the end.
    const std::vector<std::string> outside_before = tree_of(root / "outside");
    // The real sub-folder, whichever name it has at the moment: the victim is put back through it.
    system::Descriptor sub(::open((root / "picked/sub").c_str(), O_PATH | O_DIRECTORY));
    ASSERT_GE(sub.get(), 0);

    constexpr int kRounds = 10000;
    int outside_reads = 0;
    // Any reply but the scope's refusal counts, including a system error met after the check.
    int checked_reads = 0;  // reads that passed the scope check: the race came after it
    int answered = 0;
    long swaps = 0;
    {
        // Lives only in this block: its destructor stops the thread and restores the names before
        // the checks below look at them.
        Swapper swapper(root / "picked/sub", root / "picked/door");
        for (int round = 0; round < kRounds; ++round) {
            ::mkdirat(sub.get(), "victim", 0777);
            // Opens "keep.txt" through the held folder, creating it if the last round removed it;
            // the temporary closes it at once. The results are not looked at, since the folder and
            // file may still be there.
            system::Descriptor(::openat(sub.get(), "victim/keep.txt", O_WRONLY | O_CREAT, 0666));
            // Four names in turn, so the folder does not fill up with thousands of files and
            // existing ones are written again too.
            const std::string name = "new-" + std::to_string(round % 4) + ".txt";
            // The replies to the write, the mkdir and the remove are not checked: a refusal is
            // right whenever the link holds the name. What they did is judged afterwards by the
            // tree outside.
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
    // The constructor already waits for two swaps, so more are asked for to show that the swapping
    // went on.
    EXPECT_GT(swaps, 2);
    // If the scope refused each read at once, none would have reached the moment between check and
    // open, and the zero below would prove nothing.
    EXPECT_GT(checked_reads, 0);
    EXPECT_EQ(outside_reads, 0);
    EXPECT_EQ(tree_of(root / "outside"), outside_before) << "nothing made or removed outside";
    // tree_of compares names only, so a write into an existing file outside has to be looked for
    // in its contents.
    EXPECT_EQ(read_file(root / "outside/secret.txt"), "OUTSIDE");
    EXPECT_TRUE(fs::is_symlink(root / "picked/door"));
}

}  // namespace
}  // namespace orvanel::shell
