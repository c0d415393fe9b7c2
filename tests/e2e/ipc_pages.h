// Helpers for the pages of the IPC tests: a script that calls commands and reports what each
// call gave, and a fake git whose every run leaves a mark (so a test sees whether a detection
// job ran at all).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace orvanel::e2e {

// Page script: `call(key, command, args)` invokes the command through window.__ovIpc and
// reports {value} (bytes as {bytes: [...]}) or {error: message} under `key`; `fetchIpc(key,
// command, body)` does the same with a bare fetch, for pages and frames without __ovIpc.
inline constexpr const char* kCallHelper = R"js(
window.outcome = function (value) {
  return value instanceof Uint8Array ? {bytes: Array.from(value)} : {value: value};
};
window.call = function (key, command, args) {
  return window.__ovIpc.invoke(command, args).then(
    (value) => report(key, outcome(value)),
    (error) => report(key, {error: String(error && error.message)}));
};
window.fetchIpc = function (key, command, body) {
  return fetch("ipc://localhost/" + command, {method: "POST", body: body}).then(
    (reply) => reply.text().then((text) => report(key, {status: reply.status, text: text})),
    (error) => report(key, {failed: String(error)}));
};
)js";

// JavaScript text of a JSON value, to place paths and requests into page scripts.
inline std::string js(const Json& value) {
    return value.dump();
}

// A folder of the scratch desktop (canonical) that a pick of an earlier run let in, with all
// below it: the kept folder scope is written before the program starts.
std::filesystem::path picked_folder(const ScratchDesktop& desktop, const std::string& name);

// The refusal of a command no permission grants.
inline std::string not_allowed(const std::string& command) {
    return "the command \"" + command + "\" is not allowed for this page";
}

// A scratch desktop whose PATH starts with a fake git; every run of it adds a line to a file.
class MarkingGit {
  public:
    explicit MarkingGit(const ScratchDesktop& desktop);
    // The environment entries that put the fake git first on PATH.
    std::vector<std::string> environment() const;
    int runs() const;
    const std::filesystem::path& program() const { return program_; }

  private:
    std::filesystem::path program_;
    std::filesystem::path marks_;
};

// The window of the program that is not `main_window` (the open dialog), once one shows.
std::optional<unsigned long> wait_dialog(pid_t pid, unsigned long main_window,
                                         std::chrono::milliseconds timeout = kWait);
// Picks an entry in the open dialog by typing its name (or a whole path), as a user would;
// `folder` when the entry is a folder. False when the dialog never completed a folder's name.
[[nodiscard]] bool choose_in_dialog(unsigned long dialog, const std::string& name, bool folder);

}  // namespace orvanel::e2e
