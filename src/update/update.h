// Self-update: a thread that looks for a newer signed release, downloads it, asks the user
// whether to restart now, then installs it and restarts. Portable; the shell supplies the
// prompt and the restart. This is the module's public surface.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace orvanel::update {

// The five texts of the restart prompt in one language.
struct PromptTexts {
    std::string title;
    std::string message;  // holds "{version}" where the release's version goes
    std::string password_note;
    std::string confirm;
    std::string cancel;
};

// The texts for the user's preferred UI languages, most preferred first; only the first one
// counts (its first two characters: en, de, it; anything else, or none, gives French).
PromptTexts prompt_texts(const std::vector<std::string>& languages);

// What the prompt shows: a title, a message and two buttons labelled `confirm` and `cancel`.
struct PromptQuestion {
    std::string title;
    std::string message;
    std::string confirm;
    std::string cancel;
};

// Asks the user; implemented by the shell. Called on the update thread, which waits for the
// answer; true only when the confirm button was pressed.
class UpdatePrompt {
  public:
    virtual ~UpdatePrompt() = default;
    virtual bool ask(const PromptQuestion& question) = 0;
};

// Starts `program` and ends this process; implemented by the shell. Called on the update
// thread after a successful install; in the program it returns only with the reason the new
// copy could not be started. An empty `program` asks only for the end: a Windows installer
// replaces the files of a program that no longer runs, and starts the new copy itself.
using Restart =
    std::function<std::expected<void, std::string>(const std::filesystem::path& program)>;

// Starts `program` with no arguments, detached from this process, which may end at once.
std::expected<void, std::string> start_program(const std::filesystem::path& program);

// Receives the text of a failed check; the default writes "update check: " + text to stderr as
// one line, each run of line breaks in the text folded into a space.
using Report = std::function<void(const std::string& error)>;
void report_to_stderr(const std::string& error);

// How this copy was installed, which decides how a release is installed.
enum class PackageKind { unknown, deb, rpm, appimage, msi, nsis };

struct RunningCopy {
    PackageKind kind = PackageKind::unknown;
    std::filesystem::path program;  // the file to start again (for an AppImage, the AppImage)
};

// The running copy: the kind packaging set in the build, and for an AppImage build the file
// named by the AppImage runtime's APPIMAGE variable.
RunningCopy running_copy();

// Everything a check needs. `built_in_channel` fills it from the build settings.
struct UpdateChannel {
    Url endpoint;            // the update endpoint with its four placeholders
    std::string public_key;  // the release-signing key in the form of the build setting
    RunningCopy copy;
    std::string version;  // the running version
    std::string ca_file;  // tests only: trust this certificate authority instead of the system's
};

// The update endpoint: the site's origin text (trailing "/" removed), "/app/", the update token
// and "/update/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}" as a URL, or the reason
// that text does not parse.
std::expected<Url, std::string> update_endpoint(std::string_view origin_text);

// The channel of this build: its signing key and package kind, and the running version.
UpdateChannel built_in_channel(Url endpoint);

struct UpdateHost {
    std::shared_ptr<UpdatePrompt> prompt;
    Restart restart;
    Report report = report_to_stderr;
};

// One check: find a newer release, download it, ask, and install and restart or postpone.
// Nothing, or the error that ended the check. `postponed_version` holds the version of the last
// release the user put off; that release is not offered again while it is the newest.
std::expected<void, std::string> check_for_update(const UpdateChannel& channel,
                                                  const UpdateHost& host,
                                                  std::optional<std::string>& postponed_version);

struct LoopTimes {
    std::chrono::milliseconds first_wait = std::chrono::seconds(20);
    std::chrono::milliseconds interval = std::chrono::hours(6);
};

// The update thread's body: wait, check, report a failure, wait again. Runs until `stop` is
// requested (the program never asks; it ends with the process).
void update_loop(const UpdateChannel& channel, const UpdateHost& host, LoopTimes times = {},
                 const std::stop_token& stop = {});

// What a copy built from source (no package kind) says instead of checking: it has no package
// to be replaced by a release's.
inline constexpr std::string_view kBuiltFromSource =
    "this copy was built from source and does not update itself";

// Starts the update thread; it is never joined. A copy built from source tells `host`'s report
// kBuiltFromSource once, at once, and starts no thread: nothing is ever asked of the server.
void start_update_thread(UpdateChannel channel, UpdateHost host, LoopTimes times = {});

}  // namespace orvanel::update
