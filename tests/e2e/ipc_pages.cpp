/*
 * Prepares the scratch desktop for the IPC tests and drives the program's open dialog from
 * outside. The folder scope and the fake git are plain files below the desktop's root, written
 * before the program starts, and the git also needs its PATH entry passed to the program. The
 * dialog is found as a second window of the process and then operated with xdotool keystrokes, so
 * it must hold the focus while the name is typed.
 */
#include "ipc_pages.h"

#include <cstdlib>
#include <fstream>
#include <thread>

namespace orvanel::e2e {
namespace fs = std::filesystem;

// Each call rewrites the store from scratch, so after two calls on one desktop only the second
// folder is in the kept scope.
fs::path picked_folder(const ScratchDesktop& desktop, const std::string& name) {
    fs::path folder = fs::canonical(desktop.root()) / name;
    fs::create_directories(folder);
    fs::path store = desktop.root() / "data/com.orvanel.app/folder-scope.json";
    fs::create_directories(store.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk when the function returns.
    std::ofstream(store) << to_json_text(
        {{"picks", {{{"kind", "recursive"}, {"path", folder.string()}}}}, {"version", 1}});
    return folder;
}

// The script writes its mark before it looks at its arguments, so a run counts whatever it was
// asked. Only `--version` gets an answer; other arguments print nothing and exit with a failure
// status.
MarkingGit::MarkingGit(const ScratchDesktop& desktop)
    : program_(desktop.root() / "bin" / "git"), marks_(desktop.root() / "git-runs") {
    fs::create_directories(program_.parent_path());
    std::ofstream(program_) << "#!/bin/sh\necho run >> '" << marks_.string()
                            << "'\ntest \"$1\" = --version && echo 'git version 9.9'\n";
    // A file made by ofstream is not executable, and a PATH search would pass it over.
    fs::permissions(program_, fs::perms::owner_all);
}

// The old PATH is kept behind the fake's folder because the script and the program may still need
// the system's other tools.
std::vector<std::string> MarkingGit::environment() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + program_.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin")};
}

// Before the first run the marks file does not exist; the stream then fails to open, the loop
// reads nothing and the count is 0.
int MarkingGit::runs() const {
    std::ifstream in(marks_);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

// If several other windows show at once, the last one listed wins, which is the topmost of them.
std::optional<unsigned long> wait_dialog(pid_t pid, unsigned long main_window,
                                         std::chrono::milliseconds timeout) {
    std::optional<unsigned long> dialog;
    wait_until(
        [&] {
            for (unsigned long window : program_windows(pid)) {
                if (window != main_window) {
                    dialog = window;
                }
            }
            return dialog.has_value();
        },
        timeout);
    return dialog;
}

// Once it has looked the name up, the dialog completes a folder's name with a "/", selected (so
// that it becomes the primary selection); that completion is taken back before the choice. A
// file's whole name leaves nothing to complete.
bool choose_in_dialog(unsigned long dialog, const std::string& name, bool folder) {
    // The later xdotool calls name no window and type into whatever has the focus, so the dialog
    // is focused first, and --sync waits until it is.
    run_command("xdotool windowfocus --sync " + std::to_string(dialog) +
                " key --clearmodifiers ctrl+l");
    // The name stands between single quotes in a shell command, so it must not contain a single
    // quote itself.
    run_command("xdotool type --delay 5 '" + name + "'");
    if (folder) {
        // On a timeout the function returns with the dialog still open and nothing chosen.
        if (!wait_until([] { return primary_selection() == "/"; })) {
            return false;
        }
        run_command("xdotool key Delete");
    }
    screenshot(artifact_path("open-dialog-" + name + ".png"));
    run_command("xdotool key alt+o");
    return true;
}

}  // namespace orvanel::e2e
