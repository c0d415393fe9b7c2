// The page script that gives every top-level page the frozen `window.__ovIpc`, and the bridge it
// hands its calls to: page_script.js and bridge.js beside this file (with the argument checks of
// docs/orvanel-checks.js), built into the program and called with the program's values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// Defines `__ovIpc` (`invoke(command, args)`, which returns a Promise, and `listen`). Injected
// into the top frame at document start, before the page's scripts; it hands its calls to the
// bridge. The commands named in `carrying_body` send their file contents apart from the
// arguments, each as its body says.
std::string ipc_page_script(const std::vector<std::pair<std::string, CarriedBody>>& carrying_body);

// The bridge: injected into the top frame at document start too, after the page script, in the
// program's own script world, whose message handler is named `handler`. It refuses a command
// name longer than `longest_command` before anything leaves the web process.
std::string ipc_bridge_script(std::string_view handler, std::size_t longest_command);

}  // namespace orvanel::shell
