/*
 * Runs the open job against shell scripts that stand in for the desktop's opener and an editor,
 * and checks what the started program really received. The fixture lays out a picked folder, a
 * folder outside it and a link from one to the other. The job answers before the script has
 * written anything, so the tests wait for its record file before they compare. A script then stays
 * alive until a release file appears, which lets a test look at it while it runs. The last tests
 * also pass a sink and check the events told as an open starts and ends.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/atelier_answer.h"
#include "support/fixtures.h"
#include "support/records.h"

namespace fs = std::filesystem;
using orvanel::Json;
using orvanel::atelier::run_job;
using orvanel::scope::FolderScope;
using orvanel::scope::PickKind;
using orvanel::test::read_lines;
using orvanel::test::ScopedEnv;
using orvanel::test::wait_for_file;
using orvanel::test::write_file;
using orvanel::test::write_script;

namespace {

// A stand-in program that writes down its arguments, its process id and where its standard
// streams lead, then waits until the test lets it end.
std::string recorder(const fs::path& record) {
    // The path is put between single quotes in the script, so it must not hold one itself.
    const std::string r = record.string();
    return "streams=$(for fd in 0 1 2; do /usr/bin/readlink /proc/$$/fd/$fd; done)\n"
           "{ printf '%s\\n' \"$$\" \"$#\" \"$@\"; echo \"$streams\"; } > '" +
           r +
           ".part'\n"
           "/bin/mv '" +
           r + ".part' '" + r +
           "'\n"
           "i=0; while [ ! -e '" +
           r +
           ".release' ] && [ $i -lt 400 ]; do "
           "/bin/sleep 0.05; i=$((i+1)); done\n";
}

struct Record {
    // Stays 0 when no usable record was read.
    pid_t pid = 0;
    std::vector<std::string> arguments;
    // Where descriptors 0, 1 and 2 lead, in that order.
    std::vector<std::string> streams;
};

// Waits for the record, then splits it by the argument count on its second line. Arguments are
// written one to a line, so one with a line break in it would shift everything after it.
Record read_record(const fs::path& record) {
    EXPECT_TRUE(wait_for_file(record)) << record;
    const auto lines = read_lines(record);
    Record result;
    if (lines.size() < 2)
        return result;
    result.pid = std::stoi(lines[0]);
    const std::size_t count = std::stoul(lines[1]);
    result.arguments.assign(lines.begin() + 2, lines.begin() + 2 + count);
    result.streams.assign(lines.begin() + 2 + count, lines.end());
    return result;
}

std::string open_request(const fs::path& path, const Json& app = nullptr) {
    Json request = Json::object();
    request["path"] = path.string();
    // A null app leaves the key out altogether, which is the request of someone who chose no
    // program.
    if (!app.is_null())
        request["app"] = app;
    return orvanel::to_json_text(request);
}

// Gives each test a fresh tree, with recorders named xdg-open and code in bin/. Only "picked" is
// in the scope, so "elsewhere" can be reached by path or link but not opened.
class Open : public orvanel::test::StandInTest {
  protected:
    void SetUp() override {
        write_file(root / "picked/notes.md", "x");
        write_file(root / "picked/.config/.settings.md", "x");
        // Quotes, a space, $(x) and a part that looks like an option would all change if a shell
        // ever read this name.
        write_file(root / "picked/it's \"odd\" $(x) -n.md", "x");
        write_file(root / "elsewhere/secret.md", "x");
        fs::create_directory_symlink(root / "elsewhere", root / "picked/door");
        fs::create_directories(root / "bin");
        // Holds no program at first, so a test can point PATH here to have none found.
        fs::create_directories(root / "home");
        write_script(root / "bin/xdg-open", recorder(root / "explorer.record"));
        write_script(root / "bin/code", recorder(root / "code.record"));
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
    }
    // Runs after a failed assertion too, so no recorder is left to wait out its 20 seconds.
    void TearDown() override {
        // Lets every stand-in still waiting end now.
        for (const char* name : {"explorer.record", "code.record"})
            write_file(root / (std::string(name) + ".release"), "");
    }
    std::string open(const std::string& request) {
        return run_job("open", request, false, scope.folder_check());
    }

    FolderScope scope;
};

TEST_F(Open, AnOpenedFolderWithoutAppGoesToTheFileExplorer) {
    EXPECT_EQ(open(open_request(root / "picked")), R"({"ok":true})");
    const auto record = read_record(root / "explorer.record");
    EXPECT_EQ(record.arguments, std::vector<std::string>{(root / "picked").string()});
    // The program gets none of the test's own streams, so it can neither read its input nor write
    // into its output.
    EXPECT_EQ(record.streams, (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
}

TEST_F(Open, TheProgramGetsTheResolvedPathAsItsOnlyArgument) {
    const struct {
        fs::path request;
        fs::path received;
    } cases[] = {
        {root / "picked/sub/../notes.md", root / "picked/notes.md"},
        {root / "picked/./.config/.settings.md", root / "picked/.config/.settings.md"},
        {root / "picked/it's \"odd\" $(x) -n.md", root / "picked/it's \"odd\" $(x) -n.md"},
    };
    // A path through sub/.. resolves on POSIX only if sub exists.
    fs::create_directories(root / "picked/sub");
    for (const auto& c : cases) {
        // Without this, the wait in read_record would be met at once by the record of the case
        // before.
        fs::remove(root / "explorer.record");
        ASSERT_EQ(open(open_request(c.request)), R"({"ok":true})") << c.request;
        EXPECT_EQ(read_record(root / "explorer.record").arguments,
                  std::vector<std::string>{c.received.string()});
    }
}

TEST_F(Open, ANamedAppFromTheCatalogueOpensTheFile) {
    EXPECT_EQ(open(open_request(root / "picked/notes.md", "vscode")), R"({"ok":true})");
    EXPECT_EQ(read_record(root / "code.record").arguments,
              std::vector<std::string>{(root / "picked/notes.md").string()});
    // The named program replaces the desktop's opener and does not run beside it.
    EXPECT_FALSE(fs::exists(root / "explorer.record"));
}

// A number, a boolean, an array and an object are each passed over without an error, and the file
// goes to the desktop's opener. The array holds a valid name to show that it is not searched.
TEST_F(Open, AnAppThatIsNotAStringCountsAsAbsent) {
    for (const Json& app : {Json(7), Json(true), Json::array({"vscode"}), Json::object()}) {
        fs::remove(root / "explorer.record");
        EXPECT_EQ(open(open_request(root / "picked/notes.md", app)), R"({"ok":true})") << app;
        EXPECT_EQ(read_record(root / "explorer.record").arguments,
                  std::vector<std::string>{(root / "picked/notes.md").string()});
    }
}

// Every failure's words are tested in open_test.cpp; here, through a link out of the pick too,
// a refused open starts no program.
TEST_F(Open, RefusedOpensStartNothing) {
    // The catalogue still knows vscode, but its program is now gone from PATH, which gives the
    // last case its failure.
    fs::remove(root / "bin/code");
    // By its text, picked/door/secret.md lies in the pick, but door links to "elsewhere": what
    // counts is where the path leads.
    const struct {
        std::string request;
        const char* answer;
    } cases[] = {
        {open_request(root / "picked/door/secret.md"), "outside the folders you opened"},
        {open_request(root / "elsewhere/secret.md"), "outside the folders you opened"},
        {open_request(root / "picked/missing.md"), "no such file"},
        {open_request(root / "picked/notes.md", "vscode"), "program not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(open(c.request), orvanel::atelier::error_result(c.answer)) << c.request;
    EXPECT_FALSE(fs::exists(root / "explorer.record")) << "nothing may start after a failure";
    EXPECT_FALSE(fs::exists(root / "code.record"));
}

// The desktop's opener fails with the system's own message, unlike an app from the catalogue,
// whose absence is told as "program not found".
TEST_F(Open, AProgramThatCannotStartAnswersTheSystemsMessage) {
    {
        // Lasts for this block only, so the second half has bin/ on PATH again.
        ScopedEnv empty_path("PATH", (root / "home").string());
        EXPECT_EQ(open(open_request(root / "picked")),
                  orvanel::atelier::error_result("No such file or directory"));
    }
    // The script is still found but may no longer be executed, hence the other message.
    fs::permissions(root / "bin/xdg-open", fs::perms::owner_read | fs::perms::owner_write);
    write_file(root / "home/xdg-open", "");  // PATH has only bin/: this one is never reached
    EXPECT_EQ(open(open_request(root / "picked")),
              orvanel::atelier::error_result("Permission denied"));
}

// The same request succeeds when run directly, as the first test shows. Through the relay it is
// refused although the folder is in the scope.
TEST_F(Open, OpeningIsRefusedThroughTheRelay) {
    Json relay = Json::object();
    relay["kind"] = "open";
    relay["args"] = Json::parse(open_request(root / "picked"));
    EXPECT_EQ(orvanel::test::atelier_answer("atelier_relay", orvanel::to_json_text(relay),
                                            scope.folder_check()),
              orvanel::atelier::error_result("confirm on the computer"));
    EXPECT_FALSE(fs::exists(root / "explorer.record"));
}

TEST_F(Open, AFolderPickedInAnEarlierRunCanBeOpened) {
    const fs::path store = root / "data/folder-scope.json";
    {
        // The inner block ends this scope before the next one is built, so the pick can reach it
        // only through the store file. The fixture's own scope never learns of "elsewhere".
        FolderScope earlier(store);
        ASSERT_TRUE(earlier.add_pick(root / "elsewhere", PickKind::folder_recursive));
    }
    FolderScope restarted(store);
    EXPECT_EQ(run_job("open", open_request(root / "elsewhere/secret.md"), false,
                      restarted.folder_check()),
              R"({"ok":true})");
    EXPECT_EQ(read_record(root / "explorer.record").arguments,
              std::vector<std::string>{(root / "elsewhere/secret.md").string()});
}

// The job answers while the program still runs, and once the program ends nothing of it stays
// behind: a zombie would keep its entry in /proc for as long as this process lives.
TEST_F(Open, TheAnswerDoesNotWaitAndTheEndedProgramIsCollected) {
    ASSERT_EQ(open(open_request(root / "picked")), R"({"ok":true})");
    const auto record = read_record(root / "explorer.record");
    // Stops here if the record could not be read, since pid 0 names no process to look for.
    ASSERT_GT(record.pid, 0);
    const fs::path proc = "/proc/" + std::to_string(record.pid);
    EXPECT_TRUE(fs::exists(proc)) << "the program is still running";

    // Until this file exists the recorder keeps looping, which is what makes the check above hold.
    write_file(root / "explorer.record.release", "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The entry goes some time after the exit, once the parent has collected the process, so this
    // polls for up to ten seconds.
    while (fs::exists(proc) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists(proc)) << "the ended program was not collected";
}

// The events of a followed open, gathered from whichever thread tells them.
class OpenEvents {
  public:
    // The sink keeps a pointer to this object, which must therefore outlive the followed open. The
    // tests see to that by waiting for the ended event before it goes out of scope.
    orvanel::atelier::JobProgress sink() {
        return [this](const orvanel::atelier::JobEvent& event) {
            std::lock_guard lock(mutex_);
            std::string told = event.phase == orvanel::atelier::JobEvent::Phase::started ? "started"
                               : event.ok ? "ended ok"
                                          : "ended failed";
            told_.push_back(told + " " + std::string(event.kind) + " " +
                            std::string(event.subject));
            changed_.notify_all();
        };
    }
    // The events once `count` of them came (what came within ten seconds otherwise).
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait too, so events that came before the call
        // are counted.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return told_.size() >= count; });
        return told_;
    }

  private:
    // Guards told_, which the job's threads fill while the test reads it.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> told_;
};

// The desktop's opener answers at once, but only its exit says whether an application took
// the file (xdg-open exits 3 when none is known for the type): the followed open ends with it.
TEST_F(Open, AFollowedOpenEndsWithTheOpenersExitStatus) {
    const fs::path file = root / "picked/notes.md";
    // Status 3 changes only the ended event: the answer is ok in both cases, as it is given for
    // the start alone.
    for (const auto& [status, ended] : {std::pair{0, "ended ok"}, std::pair{3, "ended failed"}}) {
        write_script(root / "bin/xdg-open", "exit " + std::to_string(status));
        OpenEvents events;
        EXPECT_EQ(run_job("open", open_request(file), false, scope.folder_check(), events.sink()),
                  R"({"ok":true})");
        EXPECT_EQ(events.wait_for(2),
                  (std::vector<std::string>{"started open " + file.string(),
                                            std::string(ended) + " open " + file.string()}));
    }
}

// The recorder for code is still waiting for its release when "ended ok" arrives, so for a named
// app the start is enough. The two failures tell both events as well, so a listener never sees a
// start without an end.
TEST_F(Open, AFollowedOpenWithAToolEndsOnceItStartedAndAFailureAtOnce) {
    const std::string file = (root / "picked/notes.md").string();
    const struct {
        std::string request;
        std::string answer;
        const char* ended;
    } cases[] = {
        {open_request(file, "vscode"), R"({"ok":true})", "ended ok"},
        {open_request(root / "picked/missing.md"), orvanel::atelier::error_result("no such file"),
         "ended failed"},
        {open_request(file, "photoshop"), orvanel::atelier::error_result("program not found"),
         "ended failed"},
    };
    for (const auto& c : cases) {
        OpenEvents events;
        EXPECT_EQ(run_job("open", c.request, false, scope.folder_check(), events.sink()), c.answer);
        // The events carry the path as requested, even when no such file exists.
        const std::string subject = Json::parse(c.request)["path"].get<std::string>();
        EXPECT_EQ(events.wait_for(2),
                  (std::vector<std::string>{"started open " + subject,
                                            std::string(c.ended) + " open " + subject}))
            << c.request;
    }
}

}  // namespace
