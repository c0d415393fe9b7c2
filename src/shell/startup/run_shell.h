// The process start-up: commands, facilities, the setup hook, the configuration, the event
// loop.
#pragma once

#include <functional>
#include <string_view>

#include "shell/startup/build_settings.h"
#include "shell/window/app.h"

namespace orvanel::shell {

// Runs the program until its window closes, then ends the process (running jobs do not keep
// it alive). A fatal start error ends it with a message and status 101. Never returns.
// `after_setup` lets a test copy watch the window the setup created; `on_step` tells a copy
// that measures the start when each step is done: the configuration read ("config"), the
// instance claimed ("instance"), the web context made ("context"), each facility started
// ("facility:<name>", in the order they start), all of them started ("facilities").
[[noreturn]] void run_shell(const BuildSettings& settings,
                            std::function<void(App&)> after_setup = {},
                            const StepHook& on_step = {});

}  // namespace orvanel::shell
