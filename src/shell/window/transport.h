// The IPC transport: the "ipc" scheme the pages call with fetch (POST, JSON body, or raw bytes
// for file contents). Each request is checked on the main thread before anything runs: it must
// come from the page its window shows (ipc_caller.h), and a permission set must grant the
// command (permission_check.h). Commands produce their answers off the main thread; the reply
// is handed back to the main thread, which finishes the request.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/ipc/types.h"

namespace orvanel::shell {

class App;

// Makes the pages of `context` able to call the IPC layer of `app`.
void register_ipc_transport(WebKitWebContext* context, App& app);

}  // namespace orvanel::shell
