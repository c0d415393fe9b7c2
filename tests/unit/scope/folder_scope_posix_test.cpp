/*
 * Tests the folder scope on POSIX systems, above all its store, the JSON file through which a new
 * FolderScope takes up the picks of an earlier one. A typical test adds picks through one scope,
 * or puts something else where the store belongs, then builds another scope on the same path and
 * asks is_allowed what came through. Content that a load cannot take is expected beside the store
 * under a .corrupt name, with the scope starting empty. The last test turns to open_scoped_entry,
 * which yields an open folder and the entry's name in it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scope/folder_scope.h"
#include "support/fixtures.h"
#include "support/records.h"
#include "system/descriptor.h"

namespace fs = std::filesystem;
using orvanel::scope::FolderScope;
using orvanel::scope::PickKind;
using orvanel::test::ScopedEnv;
using orvanel::test::TempDir;
using orvanel::test::write_file;

namespace {

// A small tree of real files and folders under a canonical root.
class ScopeTree : public orvanel::test::TempFolderTest {
  protected:
    // Some names differ only by what follows a shared beginning, such as picked and picked-two, so
    // a scope comparing bare text prefixes would confuse them.
    void SetUp() override {
        for (const char* file :
             {"picked/a.txt", "picked/.hidden/.x.md", "picked/sub/deep.md", "picked-two/a.txt",
              "kids/k.md", "kids/.k.md", "kids/sub/deep.md", "single.md", "single.md.bak",
              "other.md", "st*r/in.md", "stXr/in.md", ".dotted/in.md"})
            write_file(root / file, "x");
    }
};

TEST_F(ScopeTree, APickIsStoredInItsCanonicalForm) {
    fs::create_directory_symlink(root / "picked", root / "link-to-picked");
    FolderScope scope;
    // The link resolves to picked, ".." climbs from there to the root, and "." drops out, which
    // leaves kids/k.md. The next check asks for that form, not for the text that was picked.
    ASSERT_TRUE(scope.add_pick(root / "link-to-picked/../kids/./k.md", PickKind::file));
    EXPECT_TRUE(scope.is_allowed(root / "kids/k.md"));
    ASSERT_TRUE(scope.add_pick(root / "link-to-picked", PickKind::folder_recursive));
    EXPECT_TRUE(scope.is_allowed(root / "picked/a.txt"));
}

// The store on disk.
class StoredScope : public ScopeTree {
  protected:
    void SetUp() override {
        ScopeTree::SetUp();
        // Only the path is set here. The data folder does not exist yet, so a test's first save
        // has to make the folders above the store.
        store = root / "data/com.orvanel.app/folder-scope.json";
    }
    fs::path store;
};

TEST_F(StoredScope, TheFileLiesInTheDataFolderOfTheUser) {
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/somewhere/data");
        EXPECT_EQ(orvanel::scope::folder_scope_file("com.orvanel.app").value(),
                  fs::path("/somewhere/data/com.orvanel.app/folder-scope.json"));
        // Each program keeps its picks under its own identifier.
        EXPECT_EQ(orvanel::scope::folder_scope_file("com.orvanel.app.development").value(),
                  fs::path("/somewhere/data/com.orvanel.app.development/folder-scope.json"));
    }
    ScopedEnv home("HOME", "/home/someone");
    // XDG_DATA_HOME counts only as an absolute path. Unset, empty and relative values all fall
    // back to .local/share under HOME.
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>{}, std::optional<std::string>{""},
          std::optional<std::string>{"relative/data"}}) {
        ScopedEnv unset("XDG_DATA_HOME", xdg);
        EXPECT_EQ(orvanel::scope::folder_scope_file("com.orvanel.app").value(),
                  fs::path("/home/someone/.local/share/com.orvanel.app/folder-scope.json"));
    }
}

TEST_F(StoredScope, PicksSurviveARestart) {
    {
        FolderScope scope(store);
        EXPECT_FALSE(fs::exists(store)) << "a missing store is an empty scope, not a new file";
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
        ASSERT_TRUE(scope.add_pick(root / "kids", PickKind::folder_children));
        ASSERT_TRUE(scope.add_pick(root / "single.md", PickKind::file));
    }
    // The first scope is gone by now, so whatever this one allows must have come from the file.
    FolderScope restarted(store);
    EXPECT_TRUE(restarted.is_allowed(root / "picked/sub/deep.md"));
    EXPECT_TRUE(restarted.is_allowed(root / "kids/k.md"));
    EXPECT_FALSE(restarted.is_allowed(root / "kids/sub/deep.md"));
    EXPECT_TRUE(restarted.is_allowed(root / "single.md"));
    EXPECT_FALSE(restarted.is_allowed(root / "other.md"));
    // The mask drops the set-id and sticky bits. What remains must be exactly 0600, so other users
    // can neither read nor change the list of picks.
    EXPECT_EQ(fs::status(store).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The store being alone in its folder shows that three saves left no temporary file behind.
    EXPECT_EQ(orvanel::test::folder_names(store.parent_path()),
              std::vector<std::string>{"folder-scope.json"});
}

TEST_F(StoredScope, ANameThatIsNotUtf8SurvivesARestart) {
    // The byte e9 with nothing after it is not valid UTF-8, so the name cannot go into JSON text
    // as it stands.
    const fs::path odd = root / std::string("caf\xe9");
    fs::create_directories(odd);
    {
        FolderScope scope(store);
        ASSERT_TRUE(scope.add_pick(odd, PickKind::folder_recursive));
    }
    FolderScope restarted(store);
    EXPECT_TRUE(restarted.is_allowed(odd / "x.md"));
    // A store that dropped the odd byte would come back with this shorter name and allow the wrong
    // folder.
    EXPECT_FALSE(restarted.is_allowed(root / "caf"));
}

TEST_F(StoredScope, AnUnreadableOrCorruptStoreIsSetAsideNeverOverwritten) {
    // The cases run from broken JSON through a wrong shape or version to single bad picks. Of the
    // last two, 2f7 has an odd number of hex digits, and 2f0061 holds a zero byte, which no path
    // can contain.
    const std::string cases[] = {
        "",
        "{\"picks\":[{\"kind\":\"recursive\",\"pa",  // cut off in the middle of a write
        "not json",
        "[]",
        "{\"picks\":[]}",
        "{\"picks\":[],\"version\":2}",
        "{\"picks\":{},\"version\":1}",
        "{\"picks\":[{\"kind\":\"everything\",\"path\":\"/\"}],\"version\":1}",
        "{\"picks\":[{\"kind\":\"file\",\"path\":\"relative\"}],\"version\":1}",
        "{\"picks\":[{\"kind\":\"file\"}],\"version\":1}",
        "{\"picks\":[{\"kind\":\"file\",\"path_hex\":\"2f7\"}],\"version\":1}",
        "{\"picks\":[{\"kind\":\"file\",\"path_hex\":\"2f0061\"}],\"version\":1}",
    };
    for (const auto& content : cases) {
        SCOPED_TRACE(content);
        // This also removes the .corrupt file of the case before. Left there, it would push this
        // case's file to the name .corrupt-1.
        fs::remove_all(store.parent_path());
        write_file(store, content);
        FolderScope scope(store);
        EXPECT_FALSE(scope.is_allowed("/")) << "the scope starts empty";
        EXPECT_FALSE(fs::exists(store));
        EXPECT_EQ(orvanel::test::read_file(store.string() + ".corrupt"), content);
        // Saving after a bad load starts a fresh store. The checks below show that it loads and
        // that the file set aside keeps its bytes.
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
        EXPECT_TRUE(FolderScope(store).is_allowed(root / "picked/a.txt"));
        EXPECT_EQ(orvanel::test::read_file(store.string() + ".corrupt"), content);
    }
}

TEST_F(StoredScope, AStoreSetAsideEarlierIsKeptWhenAnotherIsSetAside) {
    write_file(store.string() + ".corrupt", "first");
    write_file(store.string() + ".corrupt-1", "second");
    write_file(store, "third");
    // Both .corrupt and .corrupt-1 are taken, so the third store must go to .corrupt-2 and replace
    // neither.
    FolderScope scope(store);
    EXPECT_EQ(orvanel::test::read_file(store.string() + ".corrupt"), "first");
    EXPECT_EQ(orvanel::test::read_file(store.string() + ".corrupt-1"), "second");
    EXPECT_EQ(orvanel::test::read_file(store.string() + ".corrupt-2"), "third");
}

TEST_F(StoredScope, AFolderInPlaceOfTheStoreIsSetAside) {
    fs::create_directories(store / "inside");
    FolderScope scope(store);
    // The folder moves as a whole, with its content, which frees the name for the save that
    // follows.
    EXPECT_TRUE(fs::is_directory(store.string() + ".corrupt/inside"));
    ASSERT_TRUE(scope.add_pick(root / "other.md", PickKind::file));
    EXPECT_TRUE(FolderScope(store).is_allowed(root / "other.md"));
}

// What is not the store's own regular file is set aside unread: a link (even to a good store),
// a pipe no one writes to, a file far larger than any store.
TEST_F(StoredScope, AStoreThatIsNotASmallRegularFileIsSetAsideUnread) {
    // This store is valid and allows picked. If a load followed the link to it, the scope would
    // not start empty and the check in the loop would fail.
    const fs::path good = root / "good-store.json";
    {
        FolderScope scope(good);
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
    }
    const fs::path huge = root / "huge";
    { std::ofstream(huge) << "x"; }
    // Growing the file by its size alone gives 256 MiB without writing them, which on most file
    // systems takes hardly any disk space.
    fs::resize_file(huge, 256u << 20);
    struct Case {
        const char* name;
        std::function<void()> make;
        fs::file_type aside;
    };
    const Case cases[] = {
        {"link to a good store", [&] { fs::create_symlink(good, store); }, fs::file_type::symlink},
        {"link to a huge file", [&] { fs::create_symlink(huge, store); }, fs::file_type::symlink},
        {"dangling link", [&] { fs::create_symlink(root / "absent", store); },
         fs::file_type::symlink},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }, fs::file_type::fifo},
        {"file over 1 MiB",
         [&] {
             { std::ofstream(store) << "{\"picks\":[],\"version\":1}"; }
             // The size is 1,048,577 bytes, one more than 1 MiB. The file begins with a valid
             // empty store, so its size is what this case is about.
             fs::resize_file(store, (1u << 20) + 1);
         },
         fs::file_type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(store.parent_path());
        fs::create_directories(store.parent_path());
        c.make();
        // Loading on a thread of its own, so a load that waits on the pipe fails the test
        // instead of hanging it: a writer that opens the pipe ends such a wait.
        std::promise<bool> loaded;
        auto answer = loaded.get_future();
        std::thread load([&] { loaded.set_value(FolderScope(store).is_allowed(root / "picked")); });
        const bool in_time = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Opening with O_NONBLOCK does not wait for a reader, so this thread cannot get stuck on
        // the pipe in its turn.
        if (!in_time)
            orvanel::system::Descriptor(::open(store.c_str(), O_WRONLY | O_NONBLOCK));
        // The join comes before the assertion, because a failed ASSERT returns from the test and
        // destroying a thread that is still joinable ends the whole program.
        load.join();
        ASSERT_TRUE(in_time) << "the load waited on the store";
        EXPECT_FALSE(answer.get()) << "the scope starts empty";
        // The status is that of the name itself. A plain exists follows links and would call a
        // dangling link absent even if it still lay there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(store)));
        EXPECT_EQ(fs::symlink_status(store.string() + ".corrupt").type(), c.aside);
    }
    EXPECT_TRUE(FolderScope(good).is_allowed(root / "picked")) << "a link's target is untouched";
}

// The store never grows past what loading takes: a pick that would make it so counts for this
// run and says why it was not kept; the picks kept before load as they were.
TEST_F(StoredScope, AStoreIsNeverWrittenLargerThanLoadingTakes) {
    // Names that are not UTF-8 are stored as hex: each pick takes about 7 KiB.
    fs::path folder = root / "long";
    // Fifteen names of 200 bytes with their separators make 3015 bytes, below Linux's path limit
    // of 4096. Hex doubles that, so with the file name a pick takes over 6400 characters and 1 MiB
    // is full after some 160 picks, well before the loop's 400.
    for (int i = 0; i < 15; ++i)
        folder /= std::string(199, 'd') + "\xff";
    fs::create_directories(folder);
    FolderScope scope(store);
    std::vector<fs::path> kept;
    std::optional<std::string> refusal;
    for (int i = 0; i < 400 && !refusal; ++i) {
        const fs::path file = folder / (std::to_string(i) + std::string(200, 'f'));
        write_file(file, "x");
        if (auto added = scope.add_pick(file, PickKind::file))
            kept.push_back(file);
        else
            refusal = added.error();
        // This holds for the refused pick too: the failure concerns the save, not the running
        // scope.
        EXPECT_TRUE(scope.is_allowed(file));
    }
    ASSERT_TRUE(refusal) << "400 picks of 7 KiB fitted in the store";
    EXPECT_NE(refusal->find("File too large"), std::string::npos) << *refusal;
    // The refused save must have left the earlier file in place, still within the size that a load
    // accepts.
    EXPECT_LE(fs::file_size(store), 1u << 20);
    FolderScope restarted(store);
    EXPECT_FALSE(fs::exists(store.string() + ".corrupt"));
    for (const fs::path& file : kept)
        EXPECT_TRUE(restarted.is_allowed(file));
}

TEST_F(StoredScope, ATemporaryFileLeftByACrashIsDroppedAndTheStoreKept) {
    {
        FolderScope scope(store);
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
    }
    // This stands for a save cut off before its file took the store's name. The load must neither
    // read it nor leave it there.
    write_file(store.string() + ".tmp-Ab12Cd", "{\"picks\":[{\"kind\":\"fi");
    FolderScope restarted(store);
    EXPECT_TRUE(restarted.is_allowed(root / "picked/a.txt"));
    EXPECT_EQ(orvanel::test::folder_names(store.parent_path()),
              std::vector<std::string>{"folder-scope.json"});
}

TEST_F(StoredScope, APickThatCannotBeSavedStillCountsAndSaysWhy) {
    // A regular file stands where the store's folder would have to be, so no save can succeed,
    // whatever the user's permissions.
    write_file(root / "data/not-a-folder", "x");
    FolderScope scope(root / "data/not-a-folder/folder-scope.json");
    const auto added = scope.add_pick(root / "picked", PickKind::folder_recursive);
    ASSERT_FALSE(added);
    EXPECT_NE(added.error().find("not-a-folder"), std::string::npos) << added.error();
    EXPECT_TRUE(scope.is_allowed(root / "picked/a.txt"));
}

// A process killed at any moment while it adds picks leaves a store that reads back as a
// complete earlier state: never a corrupt file, never a pick out of order.
TEST_F(StoredScope, AProcessKilledWhileSavingLeavesAWholeStore) {
    // The folders are made before any fork, so the child spends its time on picks and saves. Each
    // is picked with PickKind::file, and the test asks only for the folder itself.
    constexpr int kFolders = 400;
    std::vector<fs::path> folders;
    for (int i = 0; i < kFolders; ++i) {
        folders.push_back(root / "many" / std::to_string(i));
        fs::create_directories(folders.back());
    }
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        fs::remove_all(store.parent_path());
        // The pipe tells the parent when the child has its scope, so the delay below is not used
        // up by starting the process.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it runs neither the rest of the test nor the exit
        // handlers, which belong to the parent.
        if (child == 0) {
            FolderScope scope(store);
            ::close(ready[0]);
            ::write(ready[1], "r", 1);
            for (const auto& folder : folders)
                (void)scope.add_pick(folder, PickKind::file);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        // The parent has closed its own writing end. If the child dies before it reports, the read
        // returns 0 and the test fails instead of waiting forever.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // The delay grows from 2 ms in round 0 to 35 ms in round 11, so the kills land at
        // different points of the saving.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + round * 3));
        ::kill(child, SIGKILL);
        // Waiting makes sure the child is gone before the store is read. A child that finished
        // early keeps its process id until then, so the kill cannot hit another process.
        int status = 0;
        ::waitpid(child, &status, 0);

        FolderScope restarted(store);
        EXPECT_FALSE(fs::exists(store.string() + ".corrupt"));
        // Counts the unbroken run of picks from the start. If 0 to 36 are allowed, stored is 37,
        // and from 37 on none may be. A count of 0 is valid, for a kill before the first save.
        int stored = 0;
        while (stored < kFolders && restarted.is_allowed(folders[stored]))
            ++stored;
        for (int i = stored; i < kFolders; ++i)
            ASSERT_FALSE(restarted.is_allowed(folders[i])) << "pick " << i << " after a gap";
    }
}

}  // namespace

namespace {

using orvanel::scope::FoldersOnTheWay;
using orvanel::scope::open_scoped_entry;

// An entry of the scope is reached by walking down from its pick: a link on the way, even one
// put there after the check, fails the walk.
TEST(ScopedEntry, IsReachedFromItsPickWithoutFollowingALink) {
    const TempDir temp;
    // The scope compares canonical paths, so a link in the path of the temporary folder itself
    // must be resolved first.
    const fs::path root = fs::canonical(temp.path());
    write_file(root / "p/sub/b.txt", "b");
    write_file(root / "single.txt", "s");
    write_file(root / "outside/b.txt", "outside");
    // The door lies below the pick by its text, so the check on the path alone does not stop it.
    // The walk has to.
    fs::create_directory_symlink(root / "outside", root / "p/door");
    FolderScope scope;
    ASSERT_TRUE(scope.add_pick(root / "p", PickKind::folder_recursive));
    ASSERT_TRUE(scope.add_pick(root / "single.txt", PickKind::file));
    const auto allowed = scope.folder_check();

    struct stat info {};
    // Covers an entry deep in a pick, the picked folder itself and a picked file. For the last two
    // the folder returned lies above the pick.
    for (const fs::path& path : {root / "p/sub/b.txt", root / "p", root / "single.txt"}) {
        const auto entry = open_scoped_entry(path, allowed);
        ASSERT_TRUE(entry) << path;
        EXPECT_EQ(entry->name, path.filename()) << path;
        EXPECT_EQ(::fstatat(entry->folder.get(), entry->name.c_str(), &info, 0), 0) << path;
    }
    const auto through_link = open_scoped_entry(root / "p/door/b.txt", allowed);
    ASSERT_FALSE(through_link);
    // This is ELOOP, which tells a refused link apart from a missing file.
    EXPECT_EQ(through_link.error(), std::errc::too_many_symbolic_link_levels);

    // Folders missing on the way are made, here new and deeper. The last name, x, is the entry
    // that the caller gets.
    EXPECT_TRUE(open_scoped_entry(root / "p/new/deeper/x", allowed, FoldersOnTheWay::made));
    EXPECT_TRUE(fs::is_directory(root / "p/new/deeper"));
    const auto made_through =
        open_scoped_entry(root / "p/door/new/x", allowed, FoldersOnTheWay::made);
    ASSERT_FALSE(made_through);
    EXPECT_EQ(made_through.error(), std::errc::too_many_symbolic_link_levels);
    // The error alone is not enough: the walk must stop at the link before it makes a folder on
    // the other side.
    EXPECT_FALSE(fs::exists(root / "outside/new"));
}

}  // namespace
