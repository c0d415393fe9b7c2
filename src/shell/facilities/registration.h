// What the window layer switches on: the command sets and the facilities, in their order.
#pragma once

#include <functional>

#include "atelier/atelier.h"
#include "shell/window/app.h"

namespace orvanel::shell {

// Registers the command sets (the path functions, the six atelier commands) and the facilities
// that start with the application, in this order: opener, dialog, file system, persisted scope.
// The updater is the setup hook's first step.
void register_facilities(AppBuilder& builder);

// The folder check a job gets for a call, taken on the main thread when the call starts.
using FolderCheckOf = std::function<atelier::FolderCheck(const App&)>;

// Adds the six atelier commands; each call's job checks its paths with `check_of(app)`, by
// default the application's folder scope.
void add_atelier_commands(App& app, FolderCheckOf check_of = {});

}  // namespace orvanel::shell
