/*
 * Sets up what an end-to-end test runs the program in, starts the program there and reads back
 * what it did. A ScratchDesktop lays out private folders with a recorder script as default
 * handler, and Program spawns an executable with that environment and sends its output to files
 * under the desktop's root. TestSite answers from maps that the test fills and the server threads
 * read, under one mutex. A page's report wakes its waiter through a condition variable, while
 * files, processes and the clipboard are polled with wait_until. The desktop's destructor deletes
 * its folders, so it has to outlive the programs started on it.
 */
#include "harness.h"

#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "support/httplib_server.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program that uses it.
extern char** environ;

namespace orvanel::e2e {
namespace fs = std::filesystem;

// The exit status is not passed on, so a caller learns of a failure from the text it gets, as
// held() does by comparing.
std::string run_command(const std::string& command) {
    const test::ProgramRun ran = test::run_shell(command);
    // What went wrong stays in the test's log, as when the command wrote there itself.
    std::fputs(ran.errors.c_str(), stderr);
    return ran.output;
}

fs::path artifact_path(const std::string& name) {
    fs::path folder = fs::path(OV_E2E_ARTIFACTS);
    fs::create_directories(folder);
    return folder / name;
}

namespace {

using test::read_file;
using test::write_file;

// A final newline adds no empty line: "a\nb\n" gives "a" and "b". A last line without its newline
// is returned too, and empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The constructor writes these types both into the recorder's desktop entry and into the list of
// defaults, so a type added here reaches the two together.
constexpr const char* kHandledTypes[] = {
    "x-scheme-handler/http",
    "x-scheme-handler/https",
    "x-scheme-handler/mailto",
    "x-scheme-handler/tel",
    "x-scheme-handler/smb",
    "x-scheme-handler/orvanel-test",  // a custom scheme some program of the desktop claims
    "text/plain",
};

}  // namespace

ScratchDesktop::ScratchDesktop() {
    std::string pattern = (fs::temp_directory_path() / "ov-e2e-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, which is why the pattern is a string
    // of its own and becomes the root afterwards.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create the scratch desktop");
    }
    root_ = pattern;
    for (const char* folder : {"home", "data", "config", "cache", "runtime"}) {
        fs::create_directories(root_ / folder);
    }
    // The XDG rules want the runtime folder open to its owner alone; replacing the mode drops the
    // group and other bits that the umask let through.
    fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);

    fs::path recorder = root_ / "recorder";
    // Its environment is written down whole before the address, which a test waits for.
    const std::string environment = (root_ / "handler-environment").string();
    // The rename puts the finished list in place in one step, so a reader finds a whole one. The
    // loop walks the script's arguments, and appending keeps the addresses of earlier runs in
    // order.
    write_file(recorder, "#!/bin/sh\nenv > '" + environment + ".part' && mv '" + environment +
                             ".part' '" + environment +
                             "'\nfor url; do printf '%s\\n' \"$url\" >> '" +
                             (root_ / "opened").string() + "'; done\n");
    fs::permissions(recorder, fs::perms::owner_all);
    std::string types;
    std::string defaults = "[Default Applications]\n";
    // For "text/plain" this adds "text/plain;" to the entry's MimeType and the line
    // "text/plain=ov-recorder.desktop" to the defaults.
    for (const char* type : kHandledTypes) {
        types += std::string(type) + ";";
        defaults += std::string(type) + "=ov-recorder.desktop\n";
    }
    // %u hands the script one address, and NoDisplay keeps the entry out of menus while it still
    // counts as a handler. Both files are found because environment() points the XDG data and
    // config variables at these folders.
    write_file(root_ / "data/applications/ov-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                   " %u\nMimeType=" + types + "\nNoDisplay=true\n");
    write_file(root_ / "config/mimeapps.list", defaults);
}

// The overload with an error code keeps a failed removal from throwing out of the destructor,
// which would end the test process.
ScratchDesktop::~ScratchDesktop() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

// Drops the inherited entries that the folders or `extra` name, then appends both. With extra
// {"LANG=C"}, an inherited "LANG=de_DE" is left out and "LANG=C" comes last.
std::vector<std::string> ScratchDesktop::environment(const std::vector<std::string>& extra) const {
    const std::map<std::string, fs::path> folders = {
        {"HOME", root_ / "home"},
        {"XDG_DATA_HOME", root_ / "data"},
        {"XDG_CONFIG_HOME", root_ / "config"},
        {"XDG_CACHE_HOME", root_ / "cache"},
        {"XDG_RUNTIME_DIR", root_ / "runtime"},
    };
    // An entry without "=" counts as a name in full, since find() then gives npos.
    auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::set<std::string> replaced;
    for (const std::string& entry : extra) {
        replaced.insert(name_of(entry));
    }
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string name = name_of(*entry);
        if (!folders.contains(name) && !replaced.contains(name)) {
            result.push_back(*entry);
        }
    }
    for (const auto& [name, path] : folders) {
        result.push_back(name + "=" + path.string());
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

std::vector<std::string> ScratchDesktop::opened() const {
    return lines_of(read_file(root_ / "opened"));
}

std::vector<std::string> ScratchDesktop::handler_environment() const {
    return lines_of(read_file(root_ / "handler-environment"));
}

bool ScratchDesktop::wait_opened(const std::string& url, std::chrono::milliseconds timeout) const {
    return wait_until(
        [&] {
            for (const std::string& line : opened()) {
                if (line == url) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

// What the site answers at one path.
struct ServedFile {
    std::string content;
    std::string type;
    std::string disposition;  // the Content-Disposition header, when there is one
};

// The handlers hold shared pointers to this, so it lives as long as they do. The mutex guards the
// four containers, and `changed` is signalled after a post to /report.
struct TestSite::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, ServedFile> pages;
    struct Reply {
        int status;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    std::map<std::string, Reply> replies;
    std::map<std::string, std::vector<Json>> reports;
    std::vector<SiteRequest> requests;
};

namespace {

// The relative address sends a report to the host the page came from; both host names end in the
// same State. The promise is returned so that a page can wait for the post before it leaves.
constexpr const char* kReportHelper = R"js(
// Sends what a page sees back to the test.
window.report = function (key, value) {
  return fetch("/report", {method: "POST", body: JSON.stringify({key: key, value: value})});
};
)js";

// Takes the mutex itself, so a handler must call it before locking: the mutex is not recursive.
// Header names are lowered because HTTP ignores their case; of a repeated header one value stays.
void record(TestSite::State& state, const httplib::Request& request) {
    SiteRequest seen{request.method, request.get_header_value("Host"), request.path, {}};
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        seen.headers[lower] = value;
    }
    std::lock_guard lock(state.mutex);
    state.requests.push_back(std::move(seen));
}

// The server tries GET routes in the order they were added, so the catch-all has to come after
// /harness.js, and a page set at that path is not served.
void add_routes(httplib::Server& server, const std::shared_ptr<TestSite::State>& state) {
    server.Get("/harness.js",
               [state](const httplib::Request& request, httplib::Response& response) {
                   record(*state, request);
                   response.set_content(kReportHelper, "text/javascript");
               });
    server.Post("/report", [state](const httplib::Request& request, httplib::Response& response) {
        record(*state, request);
        Json body = parse_or_null(request.body);
        // A body without a string "key" adds no report but is still answered. A value of undefined
        // is left out by JSON.stringify and is stored as a default Json.
        if (const std::string* key = string_member(body, "key")) {
            std::lock_guard lock(state->mutex);
            state->reports[*key].push_back(body.value("value", Json()));
        }
        state->changed.notify_all();
        response.set_content("{}", "application/json");
    });
    server.Get(".*", [state](const httplib::Request& request, httplib::Response& response) {
        record(*state, request);
        std::lock_guard lock(state->mutex);
        // A reply wins over a page at the same path, whichever was set first.
        if (auto reply = state->replies.find(request.path); reply != state->replies.end()) {
            response.status = reply->second.status;
            for (const auto& [name, value] : reply->second.headers) {
                response.set_header(name, value);
            }
            // Set directly, because set_content would put a Content-Type of its own on the answer.
            response.body = reply->second.body;
            return;
        }
        auto page = state->pages.find(request.path);
        // Pages can be added while the server runs, so a page may poll a path that gives 404 until
        // the test serves it.
        if (page == state->pages.end()) {
            response.status = 404;
            return;
        }
        if (!page->second.disposition.empty()) {
            response.set_header("Content-Disposition", page->second.disposition);
        }
        response.set_content(page->second.content, page->second.type);
    });
}

}  // namespace

TestSite::TestSite(int port) : state_(std::make_shared<State>()) {
    // The name localhost may resolve to either address. Both servers share one State, so it makes
    // no difference which of them a request reaches.
    for (const char* address : {"127.0.0.1", "::1"}) {
        servers_.push_back(std::make_unique<test::HttplibServer>(
            [this](httplib::Server& server) { add_routes(server, state_); }, address, port));
    }
}

// Defined here because the header only declares HttplibServer, and destroying the unique pointers
// needs the full type. Members go in reverse order, so the servers end before this object lets go
// of the State.
TestSite::~TestSite() = default;

void TestSite::raw_page(const std::string& path, std::string html) {
    std::lock_guard lock(state_->mutex);
    state_->pages[path] = {std::move(html), "text/html; charset=utf-8", ""};
}

void TestSite::file(const std::string& path, std::string content, const std::string& type,
                    const std::string& disposition) {
    std::lock_guard lock(state_->mutex);
    state_->pages[path] = {std::move(content), type, disposition};
}

void TestSite::reply(const std::string& path, int status,
                     std::map<std::string, std::string> headers, std::string body) {
    std::lock_guard lock(state_->mutex);
    state_->replies[path] = {status, std::move(headers), std::move(body)};
}

// The helper loads in the head, so report() exists when the script runs, and the body comes first
// so that the script finds its elements. The script goes in unescaped: a closing script tag inside
// it would end it early.
void TestSite::page(const std::string& path, const std::string& script, const std::string& body) {
    raw_page(path,
             "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>site</title>"
             "<script src=\"/harness.js\"></script></head>\n<body>" +
                 body + "\n<script>\n" + script + "\n</script></body></html>\n");
}

// Gives the first report under the key and leaves it there, so a second wait for the same key
// returns the same value at once. The condition is checked before sleeping, so a report that came
// earlier is not missed.
std::optional<Json> TestSite::wait_report(const std::string& key,
                                          std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    bool arrived = state_->changed.wait_for(lock, timeout, [&] {
        auto found = state_->reports.find(key);
        return found != state_->reports.end() && !found->second.empty();
    });
    if (!arrived) {
        return std::nullopt;
    }
    return state_->reports[key].front();
}

std::vector<Json> TestSite::reports(const std::string& key) const {
    std::lock_guard lock(state_->mutex);
    auto found = state_->reports.find(key);
    return found == state_->reports.end() ? std::vector<Json>{} : found->second;
}

// Returns a copy made under the lock, so the caller can walk it while the servers add more.
std::vector<SiteRequest> TestSite::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::optional<SiteRequest> TestSite::first_request(const std::string& path) const {
    for (const SiteRequest& request : requests()) {
        if (request.path == path) {
            return request;
        }
    }
    return std::nullopt;
}

// The clock value in the file name keeps the outputs of several programs on one desktop apart.
// Files instead of pipes let the test read while the program runs, and no full pipe can block it.
Program::Program(const ScratchDesktop& desktop, const char* executable,
                 const std::vector<std::string>& extra_environment)
    : output_(desktop.root() /
              ("program-" + std::to_string(Clock::now().time_since_epoch().count()) + ".out")),
      errors_(output_.string() + ".err") {
    std::vector<std::string> environment = desktop.environment(extra_environment);
    std::vector<char*> envp;
    // The pointers lead into the strings of `environment`, which must stay unchanged until
    // posix_spawn returns.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    char* argv[] = {const_cast<char*>(executable), nullptr};
    int error = posix_spawn(&pid_, executable, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error instead of setting errno. After a throw here the destructor
    // does not run, so a pid_ of -1 does not reach kill(), where it would mean every process the
    // user may signal.
    if (error != 0) {
        throw std::runtime_error(std::string("cannot start ") + executable);
    }
}

Program::~Program() {
    // An empty status means the child was not reaped, so its pid is still its own even if it has
    // ended. Once wait_exit has reaped it, the number may belong to another process.
    if (!status_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

namespace {

// What GTK's programs and browsers offer a copied text as; the engine reads no other.
constexpr const char* kTextTarget = "text/plain;charset=utf-8";

}  // namespace

// Returns before xclip has taken the clipboard, so a test waits for held() before it pastes. The
// text file is written first because xclip reads it as its standard input.
ClipboardText::ClipboardText(const std::string& text)
    : text_(text),
      file_(fs::temp_directory_path() /
            ("clipboard-" + std::to_string(Clock::now().time_since_epoch().count()))) {
    write_file(file_, text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // In the foreground (-quiet), so that it stays this test's child and ends with it; as the
    // text of a desktop program's copy, which the engine reads.
    char* argv[] = {const_cast<char*>("xclip"),
                    const_cast<char*>("-selection"),
                    const_cast<char*>("clipboard"),
                    const_cast<char*>("-target"),
                    const_cast<char*>(kTextTarget),
                    const_cast<char*>("-quiet"),
                    nullptr};
    int error = posix_spawnp(&pid_, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        // The destructor does not run after a throw from the constructor, so the file is removed
        // here.
        fs::remove(file_);
        throw std::runtime_error("cannot start xclip (scripts/setup installs it)");
    }
}

ClipboardText::~ClipboardText() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    fs::remove(file_, ignored);
}

// Asks through a new xclip on each try and compares the whole output. The target is quoted because
// its semicolon would otherwise end the shell command.
bool ClipboardText::held(std::chrono::milliseconds timeout) const {
    const std::string read =
        std::string("xclip -selection clipboard -out -target '") + kTextTarget + "' 2>/dev/null";
    return wait_until([&] { return run_command(read) == text_; }, timeout);
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds timeout) {
    wait_until(
        [&] {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the program runs. A child can be reaped only
            // once, so the status is kept for later calls and for the destructor. An exit with 3
            // gives 3; a kill by signal 9 gives 128 + 9 = 137.
            if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            return status_.has_value();
        },
        timeout);
    return status_;
}

std::vector<std::string> Program::output_lines() const {
    return lines_of(read_file(output_));
}

std::string Program::error_output() const {
    return read_file(errors_);
}

// Reads the file afresh on each try, so a line printed before the call counts too, and the
// earliest match wins.
std::optional<std::string> Program::wait_line(const std::string& prefix,
                                              std::chrono::milliseconds timeout) const {
    std::optional<std::string> found;
    wait_until(
        [&] {
            for (const std::string& line : output_lines()) {
                if (line.starts_with(prefix)) {
                    found = line.substr(prefix.size());
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<Json> Program::wait_probe(const std::string& url_prefix,
                                        std::chrono::milliseconds timeout) const {
    auto rest = wait_line("probe " + url_prefix, timeout);
    if (!rest) {
        return std::nullopt;
    }
    // What follows the prefix is the rest of the address, a space and the JSON: from "/chat
    // {"a":1}" the space at 5 leaves "{"a":1}". Empty means no line came in time, unlike a line
    // whose text does not parse.
    return parse_or_null(rest->substr(rest->find(' ') + 1));
}

// Can be repeated in either state: "replace" works with or without a route, and the complaint of
// "del" about a missing one is dropped.
void set_online(bool online) {
    run_command(online ? "ip route replace default via 192.0.2.1 dev lo"
                       : "ip route del default 2>/dev/null");
}

// The coordinates count from the window's top left corner. The button is pressed where the pointer
// then is.
void click(unsigned long window, int x, int y) {
    run_command("xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) +
                " " + std::to_string(y) + " click 1");
}

void screenshot(const fs::path& file) {
    run_command("/usr/bin/import -window root '" + file.string() + "'");
}

// The crop leaves one pixel, which p{0,0} reads with two hex digits a channel. The cut to seven
// characters drops an alpha value and whatever follows: "#1A2B3CFF" becomes "#1a2b3c". Empty
// output stays empty.
std::string pixel_colour(const fs::path& file, int x, int y) {
    std::string colour =
        run_command("/usr/bin/convert '" + file.string() + "' -crop 1x1+" + std::to_string(x) +
                    "+" + std::to_string(y) + " -depth 8 -format '#%[hex:u.p{0,0}]' info:");
    for (char& c : colour) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return colour.substr(0, 7);
}

}  // namespace orvanel::e2e
