// The playground (examples/playground, the site scripts/run shows) in the real window, served by
// its own loopback server: its controls drive every command the site may call once, with a real
// Pandoc conversion, a real download from that server and fake tools on PATH for detection,
// installation and opening; the page answers what it saw.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "harness.h"
#include "ipc_pages.h"

extern char** environ;

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool port_answers(int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// examples/playground/serve.py on the test copy's port, for both loopback addresses.
class PlaygroundServer {
  public:
    PlaygroundServer() {
        std::string script = std::string(OV_SOURCE_DIR) + "/examples/playground/serve.py";
        std::string port = std::to_string(kSitePort);
        std::vector<std::string> words = {"python3", script, port, "127.0.0.1", "::1"};
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    ~PlaygroundServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const {
        return pid_ > 0 && wait_until([] { return port_answers(kSitePort); });
    }

  private:
    pid_t pid_ = -1;
};

// Fake tools first on PATH; each run adds "name arguments" to a file. pkexec installs, except
// GIMP, for which it fails as it does where no password agent runs.
class FakeTools {
  public:
    explicit FakeTools(const ScratchDesktop& desktop)
        : folder_(fs::canonical(desktop.root()) / "tools"), runs_(folder_ / "runs") {
        fs::create_directories(folder_);
        add("git", "test \"$1\" = --version && echo 'git version 9.9.9-fake'");
        add("pkexec",
            "case \"$*\" in *gimp*) echo 'Error getting authority: Error initializing authority: "
            "Could not connect: No such file or directory' >&2; exit 127;; esac\n"
            "echo 'installed by the fake pkexec'");
        add("xdg-open", "");
        add("code", "");
    }
    std::string path_variable() const {
        const char* path = std::getenv("PATH");
        return "PATH=" + folder_.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    // Only the fake tools and Pandoc (for the conversion): every other tool of the catalogue is
    // missing, whatever this machine has.
    std::string narrow_path_variable() const {
        const fs::path system = folder_.parent_path() / "system-tools";
        fs::create_directories(system);
        std::error_code ignored;
        fs::create_symlink(run_command("command -v pandoc | tr -d '\\n'"), system / "pandoc",
                           ignored);
        return "PATH=" + folder_.string() + ":" + system.string();
    }
    const fs::path& folder() const { return folder_; }
    std::string runs() const { return file_text(runs_); }

  private:
    void add(const std::string& name, const std::string& then) {
        fs::path program = folder_ / name;
        std::ofstream(program) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << runs_.string()
                               << "'\n"
                               << then << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    fs::path folder_;
    fs::path runs_;
};

// The log entries of one command, as the playground recorded them.
std::vector<Json> entries_of(const Json& log, const std::string& command) {
    std::vector<Json> found;
    for (const Json& entry : log) {
        if (entry.value("command", "") == command) {
            found.push_back(entry);
        }
    }
    return found;
}

bool has_entry(const Json& log, const std::string& command, const std::string& kind,
               const std::string& outcome_part) {
    for (const Json& entry : entries_of(log, command)) {
        if (entry.value("kind", "") == kind &&
            entry.value("outcome", "").find(outcome_part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(Playground, ItsControlsDriveEveryCommandInTheWindow) {
    ScratchDesktop desktop;
    FakeTools tools(desktop);
    fs::path work = fs::canonical(desktop.root()) / "home/work";  // the dialog starts at home
    fs::create_directories(work);
    PlaygroundServer server;
    ASSERT_TRUE(server.ready()) << "the playground server did not start";

    Program program(desktop, kProbe,
                    {tools.narrow_path_variable(),
                     // The page's module may still be running when the load has finished.
                     "OV_PROBE_SCRIPT=if (location.pathname !== '/chat') return null;"
                     "for (let i = 0; i < 200 && !window.playground; ++i)"
                     "  await new Promise((go) => setTimeout(go, 50));"
                     "return window.playground ? window.playground.selfTest() : 'no playground';"});
    auto main_window = wait_program_window(program.pid());
    ASSERT_TRUE(main_window) << program.error_output();
    // The size of the software centres' picture of it (scripts/make-screenshot).
    resize_window(*main_window, 1280, 800);
    auto dialog = wait_dialog(program.pid(), *main_window, 40s);
    if (!dialog) {
        screenshot(artifact_path("playground-no-dialog.png"));
    }
    ASSERT_TRUE(dialog) << "the playground's folder picker showed no dialog; the window said:\n"
                        << testing::PrintToString(program.output_lines()) << program.error_output();
    ASSERT_TRUE(choose_in_dialog(*dialog, "work", true));

    auto seen = program.wait_probe(std::string(kSiteOrigin) + "/chat", 90s);
    screenshot(artifact_path("playground.png"));
    ASSERT_TRUE(seen && seen->is_object()) << program.error_output();
    const Json& log = (*seen)["log"];

    // Every command the contract declares was called and answered at least once.
    Json contract = parse_or_null(file_text(fs::path(OV_SOURCE_DIR) / "contract/ipc.json"));
    ASSERT_TRUE(contract.contains("commands"));
    for (const Json& command : contract["commands"]) {
        const std::string name = command["name"];
        EXPECT_TRUE(has_entry(log, name, "answered", "")) << name << " was not answered: " << log;
    }

    EXPECT_EQ((*seen)["picked"], work.string());
    // Detection found the fake git with its version; a found tool offers no "Install", a
    // missing one does, and each install's row says how it went (the failed one, why).
    std::map<std::string, Json> rows;
    for (const Json& row : (*seen)["tools"]) {
        rows[row[0].get<std::string>()] = row;
    }
    ASSERT_TRUE(rows.contains("git") && rows.contains("ffmpeg") && rows.contains("gimp"))
        << (*seen)["tools"];
    EXPECT_EQ(rows["git"][1], "yes");
    EXPECT_EQ(rows["git"][2], (tools.folder() / "git").string());
    EXPECT_EQ(rows["git"][3], "git version 9.9.9-fake");
    EXPECT_EQ(rows["git"][4], "");
    EXPECT_EQ(rows["ffmpeg"][1], "no");
    EXPECT_EQ(rows["ffmpeg"][4], "Install installed");
    EXPECT_EQ(rows["gimp"][4],
              "Install Error getting authority: Error initializing authority: Could not connect: "
              "No such file or directory (installer exited with 127)");
    // The installer that gave up is shown as failed, in the row and in the log.
    EXPECT_EQ((*seen)["installFailed"], Json::array({"gimp"}));
    EXPECT_TRUE(has_entry(log, "atelier_install", "failed", "\"code\":127")) << log;
    EXPECT_FALSE(has_entry(log, "atelier_install", "answered", "\"code\":127")) << log;
    const std::set<std::string> buttons((*seen)["installButtons"].begin(),
                                        (*seen)["installButtons"].end());
    EXPECT_FALSE(buttons.contains("install-git")) << (*seen)["installButtons"];
    EXPECT_TRUE(buttons.contains("install-ffmpeg")) << (*seen)["installButtons"];
    // The statuses appeared without moving a cell of the table or the section after it.
    EXPECT_EQ((*seen)["layoutBefore"], (*seen)["layoutAfter"]);
    // The page is the one scroll area: the log grows with it.
    EXPECT_EQ((*seen)["scrollAreas"], Json::array());
    EXPECT_EQ((*seen)["pageScrolls"], true);

    // Real downloads from the playground's server into the picked folder: the note, which
    // arrives before the bar could move and says so, then the larger sample, whose bar is seen
    // on its way.
    const std::string sample =
        file_text(fs::path(OV_SOURCE_DIR) / "examples/playground/sample/hello.md");
    EXPECT_EQ(file_text(work / "hello.md"), sample);
    EXPECT_EQ((*seen)["smallDownload"], "done: " + std::to_string(sample.size()) + " B");
    EXPECT_EQ((*seen)["download"], "larger.md, 2097152 bytes, text/markdown");
    EXPECT_EQ(fs::file_size(work / "larger.md"), 2097152u);
    // The bar kept its width whatever its line said.
    EXPECT_EQ((*seen)["barWidths"].size(), 1u) << (*seen)["barWidths"];
    // "Use the larger sample" started the download itself, and the note's result went away as
    // it started.
    EXPECT_EQ((*seen)["resultBefore"],
              "hello.md, " + std::to_string(sample.size()) + " bytes, text/markdown");
    ASSERT_FALSE((*seen)["resultsSeen"].empty());
    EXPECT_EQ((*seen)["resultsSeen"][0],
              "downloading " + std::string(kSiteOrigin) + "/sample/larger.md…");
    std::vector<std::string> texts = (*seen)["progressTexts"];
    const auto on_its_way = std::ranges::count_if(texts, [](const std::string& text) {
        return text.ends_with(" of 2.0 MiB") && text != "2.0 MiB of 2.0 MiB";
    });
    EXPECT_GE(on_its_way, 2) << (*seen)["progressTexts"];
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "done: 2.0 MiB");

    // Before any file is there the conversion says what to do; a missing source fails and the
    // page names it; the download fills the fields with the file it brought.
    EXPECT_EQ((*seen)["convertEmpty"],
              "nothing to convert: download the sample or click a file in the listing");
    EXPECT_EQ((*seen)["convertMissing"], "failed: no such file: " + (work / "missing.md").string());
    EXPECT_EQ((*seen)["convertMissingFailed"], true);
    EXPECT_EQ((*seen)["convertFilled"],
              Json::array({(work / "hello.md").string(), (work / "hello.docx").string()}));
    // A real Pandoc conversion of it: a DOCX is a ZIP archive.
    EXPECT_EQ((*seen)["convertDone"], "done: " + (work / "hello.docx").string());
    EXPECT_TRUE(has_entry(log, "atelier_convert", "answered", "{\"ok\":true}")) << log;
    EXPECT_EQ(file_text(work / "hello.docx").substr(0, 2), "PK");
    std::set<std::string> listing((*seen)["listing"].begin(), (*seen)["listing"].end());
    EXPECT_TRUE(listing.contains("hello.docx") && listing.contains("hello.md"))
        << (*seen)["listing"];

    // Opening, installing and relaying went through the fake tools, and only where allowed.
    const std::string runs = tools.runs();
    EXPECT_NE(runs.find("xdg-open " + (work / "hello.docx").string()), std::string::npos) << runs;
    EXPECT_NE(runs.find("code " + work.string()), std::string::npos) << runs;
    EXPECT_NE(runs.find("pkexec apt-get install -y ffmpeg"), std::string::npos) << runs;
    EXPECT_TRUE(has_entry(log, "atelier_install", "answered", "installed by the fake pkexec"));
    EXPECT_TRUE(has_entry(log, "atelier_relay", "failed", "confirm on the computer")) << log;

    // Every example of "Any command" worked as it came: none needed a hint, none was refused
    // or failed but the calls made to fail below; the file commands did their work on disk.
    EXPECT_EQ((*seen)["hints"], Json::object());
    std::vector<std::string> not_answered;
    for (const Json& entry : log) {
        if (entry["kind"] != "answered")
            not_answered.push_back(entry["command"].get<std::string>() + " " +
                                   entry["kind"].get<std::string>());
    }
    EXPECT_EQ(not_answered,
              (std::vector<std::string>{"atelier_convert failed", "atelier_install failed",
                                        "atelier_relay failed", "fs:read_file refused",
                                        "atelier_detect refused"}))
        << log;
    EXPECT_EQ(file_text(work / "playground-bytes.bin"), std::string("\x00\x01\x02\xff", 4));
    EXPECT_TRUE(fs::is_directory(work / "made by the playground"));
    EXPECT_FALSE(fs::exists(work / "playground-note.txt"));
    EXPECT_TRUE(has_entry(log, "core:path:join", "answered", (work / "hello.md").string()));
    EXPECT_TRUE(has_entry(log, "atelier_convert", "answered", "{\"ok\":true}"));
    EXPECT_TRUE(fs::is_regular_file(work / "hello.html"));
    // A refusal of a file command names the file.
    EXPECT_TRUE(
        has_entry(log, "fs:read_file", "refused", (work / "playground-note.txt").string() + ": "))
        << log;

    // The page followed its long jobs: each started and ended, in that order (the conversion
    // of the missing file and the GIMP install failed), and the progress line shows the finished
    // download.
    const Json& events = (*seen)["events"];
    const std::map<std::string, std::vector<std::string>> expected = {
        {"atelier_download", {"started", "ended ok", "started", "ended ok", "started", "ended ok"}},
        {"atelier_convert", {"started", "ended", "started", "ended ok", "started", "ended ok"}},
        {"atelier_install", {"started", "ended ok", "started", "ended", "started", "ended ok"}},
    };
    for (const auto& [command, phases_expected] : expected) {
        std::vector<std::string> phases;
        for (const Json& event : events) {
            if (event["command"] == command && event["phase"] != "progress") {
                phases.push_back(event["phase"].get<std::string>() +
                                 (event.value("ok", false) ? " ok" : ""));
            }
        }
        EXPECT_EQ(phases, phases_expected) << command << events;
    }
    EXPECT_EQ((*seen)["progress"], "done: 2.0 MiB");

    // A call without its request shows the refusal.
    EXPECT_TRUE(has_entry(log, "atelier_detect", "refused",
                          "the command \"atelier_detect\" needs the argument \"request\" as a "
                          "string"))
        << log;
}

// The playground starts alike whatever the desktop's language: the start page hands over in
// each of its four languages, and the page's first calls (the home folder, a detection of every
// tool) are answered.
TEST(Playground, StartsInEachLanguageOfTheStartPage) {
    PlaygroundServer server;
    ASSERT_TRUE(server.ready()) << "the playground server did not start";
    Json contract = parse_or_null(file_text(fs::path(OV_SOURCE_DIR) / "contract/ipc.json"));
    std::size_t reported = 0;  // the tools a detection of all reports: those with a program
    for (const Json& tool : contract["catalogue"]["tools"]) {
        reported += tool["program"].is_string() ? 1 : 0;
    }
    for (const char* language : {"en_GB", "de_DE", "it_IT", "fr_FR"}) {
        ScratchDesktop desktop;
        FakeTools tools(desktop);
        Program program(desktop, kProbe,
                        {tools.path_variable(), std::string("LANGUAGE=") + language,
                         "OV_PROBE_SCRIPT=if (location.pathname !== '/chat') return null;"
                         "for (let i = 0; i < 200 && !window.playground; ++i)"
                         "  await new Promise((go) => setTimeout(go, 50));"
                         "return window.playground ? window.playground.status() : null;"});
        auto seen = program.wait_probe(std::string(kSiteOrigin) + "/chat");
        ASSERT_TRUE(seen && seen->is_object()) << language << program.error_output();
        EXPECT_EQ((*seen)["state"], "Inside the Orvanel window.") << language;
        EXPECT_EQ((*seen)["language"].get<std::string>().substr(0, 2),
                  std::string(language).substr(0, 2));
        EXPECT_EQ((*seen)["tools"], reported) << language;
        const Json& log = (*seen)["log"];
        EXPECT_TRUE(has_entry(log, "core:path:resolve_directory", "answered", "")) << log;
        EXPECT_TRUE(has_entry(log, "atelier_detect", "answered", "")) << log;
    }
}

// What docs/ipc.md tells site authors about their Content-Security-Policy: the calls are no
// requests of the page, so a policy that allows no ipc source lets them through as well.
TEST(Playground, APagesPolicyNeedsNothingForTheCalls) {
    struct Case {
        const char* policy;
        Json outcome;
    };
    const Case cases[] = {
        {"default-src 'self' 'unsafe-inline'", {{"value", "a/b"}}},
        {"default-src 'self' 'unsafe-inline'; connect-src 'self' ipc:", {{"value", "a/b"}}},
        {"default-src 'self' 'unsafe-inline' ipc:", {{"value", "a/b"}}},
    };
    ScratchDesktop desktop;
    TestSite site;
    for (const Case& one : cases) {
        const std::string key = "joined under " + std::string(one.policy);
        site.raw_page("/chat",
                      std::string("<!DOCTYPE html><meta http-equiv=\"Content-Security-Policy\" "
                                  "content=\"") +
                          one.policy + "\"><script src=\"/harness.js\"></script><script>" +
                          kCallHelper + "call(" + js(key) +
                          ", 'core:path:join', {paths: ['a', 'b']});</script>");
        Program program(desktop, kTestCopy);
        auto joined = site.wait_report(key);
        ASSERT_TRUE(joined) << one.policy << "\n" << program.error_output();
        EXPECT_EQ(*joined, one.outcome) << one.policy;
    }
}

}  // namespace
}  // namespace orvanel::e2e
