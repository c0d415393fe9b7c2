// What the window layer switches on: the command sets and the facilities, in their order.
#pragma once

#include <functional>

#include "scope/folder_scope.h"
#include "shell/window/app.h"

namespace orvanel::shell {

// Registers the command sets (the path functions, the six atelier commands) and the facilities
// that start with the application, in this order: opener, dialog, file system, persisted scope.
// The updater is the setup hook's first step.
void register_facilities(AppBuilder& builder);

// The folder check a job gets for a call, taken on the main thread when the call starts.
using FolderCheckOf = std::function<scope::FolderCheck(const scope::FolderScope&)>;

// Adds the six atelier commands and the events call; each call's job checks its paths with
// `check_of(scope)`, by default the folder scope's own check. The long jobs tell their events to
// the window whose page started them.
// A probe that swaps them for its own says so with `replacing`.
Result add_atelier_commands(IpcRouter& router, FolderCheckOf check_of = {},
                            Replacing replacing = Replacing::refused);

// The events call: the page waits for the events of the long jobs it started (job_events.h).
Result add_events_command(IpcRouter& router, Replacing replacing = Replacing::refused);

}  // namespace orvanel::shell
