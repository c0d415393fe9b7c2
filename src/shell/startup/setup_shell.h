// The setup hook: decides which site the window shows, and creates the window.
#pragma once

#include "shell/startup/build_settings.h"
#include "shell/window/app.h"

namespace orvanel::shell {

// Runs once, on the main thread, after the facilities started and before the event loop.
// A shell origin that is not an absolute URL stops the program; other failures are returned.
Result setup_shell(App& app, const BuildSettings& settings);

}  // namespace orvanel::shell
