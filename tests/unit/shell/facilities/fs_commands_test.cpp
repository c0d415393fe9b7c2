// The file commands on every system: reads, writes, folders and the folder scope's bounds.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fs_commands_fixture.h"

namespace orvanel::shell {
namespace {

// The fixture's folder "picked" is open to the commands here, and names that start with a dot get
// no special treatment.
TEST_F(FsCommands, ReadsInsideThePickedFolderIncludingDotFiles) {
    EXPECT_EQ(run_on("read_text_file", root / "picked/a.txt").body, "alpha");
    // Both the folder and the file have dot names, so a rule that hid either level would fail this
    // read.
    IpcReply bytes = run_on("read_file", root / "picked/.hidden/.env");
    EXPECT_EQ(bytes.content_type, "application/octet-stream");
    EXPECT_EQ(bytes.body, "secret=1");
    EXPECT_EQ(run_on("exists", root / "picked/a.txt").body, "true");
    // Inside the scope a missing file is an ordinary answer, "false", and not an error.
    EXPECT_EQ(run_on("exists", root / "picked/none.txt").body, "false");
}
// Eight commands meet six paths, and all 48 calls must give the same refusal. The paths mix files
// that exist with ones that do not, so a reply cannot tell a page which is which.
TEST_F(FsCommands, EveryCommandRefusesPathsOutsideTheScopeBeforeTouchingThem) {
    // "picked-not" begins with the same letters as "picked", so a check that compared text instead
    // of whole names would let it in. The last entry is the parent of the picked folder: a pick
    // opens nothing above itself.
    const fs::path outside[] = {
        root / "outside/b.txt",
        root / "picked/../outside/b.txt",  // climbs out through ".."
        root / "outside/new.txt",          // does not exist: its folder decides
        root / "outside/new/deeper/file", root / "picked-not/x", root,
    };
    for (const fs::path& path : outside) {
        for (const char* command : {"exists", "stat", "read_dir", "read_file", "read_text_file",
                                    "mkdir", "write_file", "write_text_file"}) {
            IpcReply reply = run_on(command, path);
            EXPECT_FALSE(reply.ok()) << command << " " << path;
            EXPECT_EQ(reply.body, kOutside) << command << " " << path;
        }
    }
    // The write commands were run on this very file in the loop, so its old contents show that the
    // refusal came before the file was opened for writing and emptied.
    EXPECT_EQ(read_file(root / "outside/b.txt"), "beta");
    EXPECT_FALSE(fs::exists(root / "outside/new.txt"));
    // Removal comes after the check of the contents, which needs the file still in place. The
    // second path reaches the same file by climbing out of the picked folder.
    EXPECT_EQ(run_on("remove", root / "outside/b.txt").body, kOutside);
    EXPECT_EQ(run_on("remove", root / "picked/../outside/b.txt").body, kOutside);
    EXPECT_TRUE(fs::exists(root / "outside/b.txt"));
}
TEST_F(FsCommands, WritesGoOnlyWhereTheScopeAllows) {
    // The length is given because the first byte is zero: without it the string would end there
    // and be empty. The last two bytes are not valid UTF-8, so handling the body as text would
    // show.
    std::string bytes("\x00\x01\xfe\xff", 4);
    EXPECT_TRUE(run("write_file", {{"path", (root / "picked/new.bin").string()}}, bytes).ok());
    EXPECT_EQ(read_file(root / "picked/new.bin"), bytes);
    // The text command appends to a file the byte command made, and the four bytes already there
    // must stay as they are.
    EXPECT_TRUE(run("write_text_file",
                    {{"path", (root / "picked/new.bin").string()}, {"append", true}}, "more")
                    .ok());
    EXPECT_EQ(read_file(root / "picked/new.bin"), bytes + "more");
    // A missing folder is not created by a write.
    IpcReply missing = run("write_file", {{"path", (root / "picked/no/such.txt").string()}}, "x");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.body.find("No such file or directory"), std::string::npos) << missing.body;
}
// A folder is no file to read or write.
TEST_F(FsCommands, AFolderIsNeitherReadNorWritten) {
    EXPECT_EQ(run_on("read_text_file", root / "picked").body,
              (root / "picked").string() + ": Is a directory");
    // The target holds a file, and the last check of this test reads it to show that the refused
    // write left the folder's contents alone.
    EXPECT_EQ(run("write_text_file", {{"path", (root / "picked/.hidden").string()}}, "x").body,
              (root / "picked/.hidden").string() + ": Is a directory");
    EXPECT_EQ(read_file(root / "picked/.hidden/.env"), "secret=1");
}

// Appending adds at the end whatever the file held; a plain write empties it first.
TEST_F(FsCommands, AWriteReplacesAndAnAppendAdds) {
    const std::string path = (root / "picked/a.txt").string();
    EXPECT_TRUE(run("write_text_file", {{"path", path}, {"append", true}}, "+1").ok());
    // Both write commands must honour "append", so each adds once: "alpha", then "alpha+1", then
    // "alpha+1+2".
    EXPECT_TRUE(run("write_file", {{"path", path}, {"append", true}}, "+2").ok());
    EXPECT_EQ(read_file(root / "picked/a.txt"), "alpha+1+2");
    EXPECT_TRUE(run("write_text_file", {{"path", path}}, "new").ok());
    EXPECT_EQ(read_file(root / "picked/a.txt"), "new");
    // An empty body is a real write: it empties the file instead of being skipped as nothing to
    // do.
    EXPECT_TRUE(run("write_text_file", {{"path", path}}, "").ok());
    EXPECT_EQ(read_file(root / "picked/a.txt"), "");
}

// The steps build on each other: the folder "x" made here is later the one that already exists,
// the third entry of the listing and the folder that is not empty. Changing one step affects those
// after it.
TEST_F(FsCommands, FoldersAreMadeListedAndRemoved) {
    EXPECT_FALSE(run_on("mkdir", root / "picked/x/y").ok());  // no parent, not recursive
    EXPECT_TRUE(run_on("mkdir", root / "picked/x/y", {{"recursive", true}}).ok());
    EXPECT_TRUE(fs::is_directory(root / "picked/x/y"));
    // Without "recursive", making a folder that is already there is an error, not a success.
    EXPECT_EQ(run_on("mkdir", root / "picked/x").body,
              (root / "picked/x").string() + ": File exists");

    Json listing = Json::parse(run_on("read_dir", root / "picked").body);
    std::vector<std::string> names;
    for (const Json& entry : listing) {
        names.push_back(entry["name"]);
    }
    // The order counts in this comparison. The system lists a folder in no fixed order, so the
    // command has to answer sorted by name, with the dot first.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "a.txt", "x"}));
    // The whole object is compared, so a field added to the entries or dropped from them fails
    // here.
    EXPECT_EQ(listing[1], Json({{"is_directory", false},
                                {"is_file", true},
                                {"is_symlink", false},
                                {"name", "a.txt"}}));
    EXPECT_EQ(listing[2]["is_directory"], true);

    EXPECT_EQ(run_on("remove", root / "picked/x").body,  // not empty
              (root / "picked/x").string() + ": Directory not empty");
    EXPECT_TRUE(run_on("remove", root / "picked/x", {{"recursive", true}}).ok());
    EXPECT_FALSE(fs::exists(root / "picked/x"));
    // Removing what is not there is reported as a failure.
    EXPECT_FALSE(run_on("remove", root / "picked/gone").ok());
    EXPECT_TRUE(run_on("remove", root / "picked/a.txt").ok());
    EXPECT_FALSE(fs::exists(root / "picked/a.txt"));
}
// A read answers with the whole file, so a file over 100 MiB is refused unread.
TEST_F(FsCommands, AReadOfAFileOver100MiBIsRefused) {
    constexpr std::uintmax_t kLimit = 100u << 20;
    const fs::path file = root / "picked/big.bin";
    write_file(file, "x");
    // Growing the file by its size alone fills it with zero bytes, so the test need not write 100
    // MiB itself.
    fs::resize_file(file, kLimit);
    for (const char* command : {"read_file", "read_text_file"}) {
        const IpcReply reply = run_on(command, file);
        // Only the start of the body is printed, or a failure could put up to 100 MiB in the log.
        EXPECT_TRUE(reply.ok()) << command << ": " << reply.body.substr(0, 200);
        EXPECT_EQ(reply.body.size(), kLimit) << command;
    }
    // The limit is inclusive: 104,857,600 bytes were read just above, and one byte more is
    // refused.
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
    // The size is in bytes, five for "alpha".
    EXPECT_EQ(info["size"], 5);
    EXPECT_EQ(info["is_file"], true);
    EXPECT_EQ(info["is_directory"], false);
    EXPECT_EQ(info["readonly"], false);
    // The bound tells milliseconds since 1970 from seconds, which would give a number a thousand
    // times smaller.
    EXPECT_GT(info["modified_ms"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(Json::parse(run_on("stat", root / "picked").body)["is_directory"], true);
    // Unlike "exists", "stat" has nothing to answer for a missing path and fails.
    EXPECT_FALSE(run_on("stat", root / "picked/none").ok());
}
TEST_F(FsCommands, APathMustBeGiven) {
    // A missing path, a number and a null must all end in the same message, so null does not count
    // as a path left out on purpose.
    for (const Json& args : {Json::object(), Json({{"path", 7}}), Json({{"path", nullptr}})}) {
        IpcReply reply = run("read_file", args);
        EXPECT_FALSE(reply.ok());
        EXPECT_EQ(reply.body, "the argument \"path\" must be a string");
    }
    // An empty string passes as a string, so it has to be refused apart from the type check.
    EXPECT_FALSE(run("read_file", {{"path", ""}}).ok());
    EXPECT_FALSE(run("copy_file", {{"path", (root / "picked/a.txt").string()}}).ok());
}
TEST_F(FsCommands, ARelativePathIsTakenFromTheCurrentFolder) {
    fs::path before = fs::current_path();
    fs::current_path(root / "picked");
    IpcReply reply = run("read_text_file", {{"path", "a.txt"}});
    IpcReply outside = run("read_text_file", {{"path", "../outside/b.txt"}});
    // The current folder belongs to the whole process. It is put back before the replies are
    // checked, so later tests do not start in this test's temporary folder.
    fs::current_path(before);
    EXPECT_EQ(reply.body, "alpha");
    EXPECT_EQ(outside.body, kOutside);
}
TEST_F(FsCommands, AFolderPickedWithoutRecursionCoversItsEntriesOnly) {
    write_file(root / "kids/k.txt", "k");
    write_file(root / "kids/sub/deep.txt", "d");
    // This pick is added to the scope the fixture already holds. It covers "kids" and what lies
    // directly in it; "sub/deep.txt" is one level too deep.
    ASSERT_TRUE(scope.add_pick(root / "kids", scope::PickKind::folder_children));
    EXPECT_TRUE(run_on("read_dir", root / "kids").ok());
    EXPECT_EQ(run_on("read_text_file", root / "kids/k.txt").body, "k");
    EXPECT_EQ(run_on("read_text_file", root / "kids/sub/deep.txt").body, kOutside);
}
// How deep each kind of pick reaches, for the commands that touch more than their target.
TEST(FsScopeDepth, EachPickKindBoundsListingsAndRecursiveRemovals) {
    using scope::PickKind;
    enum Outcome { runs, outside };
    // A command is judged by all it would show or take away, not by its target alone. With "p" and
    // its entries picked, "sub" is covered, yet listing it would show "s.txt" and removing it
    // would delete that file, so both are refused. The empty folder has nothing below it, so both
    // run.
    const struct {
        PickKind kind;
        const char* pick;  // below the folder "p"
        const char* command;
        // Also below "p"; an empty text means "p" itself.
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
        // Each case gets its own folder and its own scope, since removals destroy the tree and a
        // pick left over would widen the next case.
        TempDir temp;
        const fs::path root = fs::canonical(temp.path());
        const fs::path p = root / "p";
        // The helper makes the missing folders on the way, so "p", "sub" and "deep" come from
        // these writes.
        write_file(p / "f.txt", "f");
        write_file(p / "sub/s.txt", "s");
        write_file(p / "sub/deep/d.txt", "d");
        fs::create_directories(p / "empty");
        scope::FolderScope scope;
        ASSERT_TRUE(scope.add_pick(p / c.pick, c.kind)) << label;
        // These cases hold two picks at once. Together they cover "sub/s.txt" but not
        // "sub/deep/d.txt", so "sub" can be listed but not removed.
        if (std::string_view(c.pick) == "sub") {
            ASSERT_TRUE(scope.add_pick(p, PickKind::folder_children)) << label;
        }
        const std::vector<std::string> before = tree_of(root);

        // "recursive" goes with every command, so a removal always asks for the whole tree below
        // its target.
        Json args = {{"path", (p / c.target).string()}, {"recursive", true}};
        IpcReply reply =
            run_fs_command({std::string("fs:") + c.command, args, {}}, scope.folder_check());
        if (c.outcome == outside) {
            EXPECT_EQ(reply.body, kOutside) << label;
            // Comparing the whole tree also catches a removal that deleted some entries before it
            // was refused.
            EXPECT_EQ(tree_of(root), before) << label << ": nothing is removed";
        } else {
            EXPECT_TRUE(reply.ok()) << label << ": " << reply.body;
        }
    }
}
}  // namespace
}  // namespace orvanel::shell
