// The page script that gives every top-level page the frozen `window.__ovIpc`.
#pragma once

#include <string>

namespace orvanel::shell {

// Defines `__ovIpc` with one method, `invoke(command, args)`, which calls the IPC transport and
// returns a Promise. Injected into the top frame at document start, before the page's scripts.
std::string ipc_page_script();

}  // namespace orvanel::shell
