// The way the pages call the program: a script message handler that exists only in an isolated
// script world of the top frame, where nothing but the program's own bridge script runs. The
// page's `__ovIpc` hands each call to that bridge as an event of the top window; frames of other
// origins, workers and pages of other origins have no way in, so nothing they send ever leaves
// the web process.
// A call's file contents follow its arguments in pieces, and only as the command reads them
// after its checks (body_pipe.h).
#pragma once

#include <webkit2/webkit2.h>

namespace orvanel::shell {

class App;

// The script world of the bridge, and the name of its message handler.
inline constexpr const char* kIpcWorld = "orvanel-ipc";
inline constexpr const char* kIpcHandler = "ipc";

// Lets the bridge in the top frame of `view` (whose content manager is `manager`) call the IPC
// layer of `app`. Before the view loads its first page.
void connect_ipc_channel(WebKitUserContentManager* manager, WebKitWebView* view, App& app);

}  // namespace orvanel::shell
