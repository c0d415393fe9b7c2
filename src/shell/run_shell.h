// The process start-up: facilities, commands, the setup hook, the configuration, the event
// loop.
#pragma once

#include "shell/build_settings.h"

namespace orvanel::shell {

// Runs the program until its window closes, then ends the process (running jobs do not keep
// it alive). A fatal start error ends it with a message and status 101. Never returns.
[[noreturn]] void run_shell(const BuildSettings& settings);

}  // namespace orvanel::shell
