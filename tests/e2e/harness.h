// The end-to-end harness: a test copy of the program in a real window, a loopback test site
// whose pages report what they see, and a scratch desktop whose default handler records what
// the program hands to it. Every test runs inside `isolate` (its own network namespace with
// loopback only, its own Xvfb display and session bus).
//
// A page-driven test in three steps:
//   TestSite site;                              // serves the site of the test copy's origin
//   site.page("/chat", "report('seen', document.title);");
//   Program program(desktop, kTestCopy);        // opens the window on the start page
//   auto seen = site.wait_report("seen");       // what the page sent back, as JSON
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"

namespace orvanel::test {
class HttplibServer;
}

namespace orvanel::e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Must match the origin the test copies are built with (tests/e2e/CMakeLists.txt).
inline constexpr int kSitePort = 47810;
inline constexpr const char* kSiteOrigin = "http://localhost:47810";
// Another origin on the same server: same port, another host name.
inline constexpr const char* kOtherOrigin = "http://127.0.0.1:47810";
inline constexpr auto kWait = 20s;

// The copies of the program the harness starts (paths compiled in by CMake).
inline constexpr const char* kTestCopy = OV_E2E_PROGRAM;
inline constexpr const char* kProbe = OV_E2E_PROBE;

// Polls `done` until it holds or `timeout` passes; true when it held.
template <typename Condition>
bool wait_until(Condition done, std::chrono::milliseconds timeout = kWait) {
    auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Runs a command through the shell and returns its standard output.
std::string run_command(const std::string& command);

// Where tests leave pictures for people (build folder, tests/e2e/artifacts).
std::filesystem::path artifact_path(const std::string& name);

// HOME and the XDG folders in a temporary folder, with a recorder as the default handler for
// web, mail and telephone addresses and for text files.
class ScratchDesktop {
  public:
    ScratchDesktop();
    ~ScratchDesktop();
    const std::filesystem::path& root() const { return root_; }
    // The environment a program of this desktop runs with: the test's own, with these folders,
    // and `extra` entries replacing those of the same name.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const;
    // The addresses the default handler was given, in order.
    std::vector<std::string> opened() const;
    bool wait_opened(const std::string& url, std::chrono::milliseconds timeout = kWait) const;
    // The environment of the default handler's latest run ("NAME=value" lines), complete once
    // the address it was given shows in opened().
    std::vector<std::string> handler_environment() const;

  private:
    std::filesystem::path root_;
};

// What the site received in one request.
struct SiteRequest {
    std::string method;
    std::string host;
    std::string path;
    std::map<std::string, std::string> headers;  // lower-case names
};

// The loopback test site on kSitePort (127.0.0.1 and ::1), or on another port to stand for
// another origin. Pages load /harness.js, whose report(key, value) posts to /report.
class TestSite {
  public:
    explicit TestSite(int port = kSitePort);
    ~TestSite();
    // Serves `html` as it is at `path`.
    void raw_page(const std::string& path, std::string html);
    // Answers GET `path` with `status`, these headers and `body` (redirects, attachments).
    void reply(const std::string& path, int status, std::map<std::string, std::string> headers,
               std::string body = "");
    // Serves `content` at `path` with that Content-Type and, unless empty, that
    // Content-Disposition (for example "attachment; filename=x.sh").
    void file(const std::string& path, std::string content, const std::string& type,
              const std::string& disposition = "");
    // Serves a page at `path` that loads the report helper, holds `body` and runs `script`.
    void page(const std::string& path, const std::string& script, const std::string& body = "");
    std::optional<Json> wait_report(const std::string& key,
                                    std::chrono::milliseconds timeout = kWait);
    std::vector<Json> reports(const std::string& key) const;
    std::vector<SiteRequest> requests() const;
    std::optional<SiteRequest> first_request(const std::string& path) const;

    struct State;  // shared with the server threads

  private:
    std::shared_ptr<State> state_;
    std::vector<std::unique_ptr<test::HttplibServer>> servers_;  // one per loopback address
};

// A running copy of the program; killed when the test ends.
class Program {
  public:
    Program(const ScratchDesktop& desktop, const char* executable,
            const std::vector<std::string>& extra_environment = {});
    ~Program();
    pid_t pid() const { return pid_; }
    // The exit status, once the process ended within `timeout` (128 + signal when killed).
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = kWait);
    std::vector<std::string> output_lines() const;
    std::string error_output() const;
    // The rest of the first output line that starts with `prefix`.
    std::optional<std::string> wait_line(const std::string& prefix,
                                         std::chrono::milliseconds timeout = kWait) const;
    // The JSON a probe reported for a page whose address starts with `url_prefix`.
    std::optional<Json> wait_probe(const std::string& url_prefix,
                                   std::chrono::milliseconds timeout = kWait) const;

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path output_;
    std::filesystem::path errors_;
};

// Text on the display's clipboard, as a program the user copied it from holds it: xclip owns the
// clipboard from when held() says so until the test ends.
class ClipboardText {
  public:
    explicit ClipboardText(const std::string& text);
    ~ClipboardText();
    ClipboardText(const ClipboardText&) = delete;
    ClipboardText& operator=(const ClipboardText&) = delete;
    // Whether the clipboard gives the text to whoever asks, within `timeout`.
    bool held(std::chrono::milliseconds timeout = kWait) const;

  private:
    std::string text_;
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

// The network as the program sees it: online means the namespace has a default route.
void set_online(bool online);

// The program's visible top-level windows (X window ids), by process.
std::vector<unsigned long> program_windows(pid_t pid);
std::optional<unsigned long> wait_program_window(pid_t pid,
                                                 std::chrono::milliseconds timeout = kWait);

struct WindowFacts {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;  // from the size hints the window gives the window manager
    int min_height = 0;
    std::vector<int> icon_sizes;  // the square icons the window offers (_NET_WM_ICON)
    std::string instance_name;    // WM_CLASS: the instance, then the class the desktop groups by
    std::string class_name;
};
WindowFacts window_facts(unsigned long window);
// Every visible top-level window of the display whose WM_CLASS class is `class_name`, of
// whichever process.
std::vector<unsigned long> windows_of_class(const std::string& class_name);
void resize_window(unsigned long window, int width, int height);
// Takes the window off the screen behind its program's back, as minimising to nowhere would.
void withdraw_window(unsigned long window);
// Asks the window to close, as a window manager's close button does.
void close_window(unsigned long window);
void click(unsigned long window, int x, int y);
// The text of the display's primary selection (what is selected in some window), if any.
std::optional<std::string> primary_selection();
void screenshot(const std::filesystem::path& file);
// The colour of one pixel of a picture, as "#rrggbb".
std::string pixel_colour(const std::filesystem::path& file, int x, int y);

}  // namespace orvanel::e2e
