// The page script that gives every top-level page the frozen `window.__ovIpc`.
#pragma once

#include <string>
#include <vector>

namespace orvanel::shell {

// Defines `__ovIpc` with one method, `invoke(command, args)`, which calls the IPC transport and
// returns a Promise. Injected into the top frame at document start, before the page's scripts.
// The commands named in `carrying_bytes` send their file contents as the raw body.
std::string ipc_page_script(const std::vector<std::string>& carrying_bytes);

}  // namespace orvanel::shell
