// Where commands produce their answers: off the main thread, on the shared worker pool. The
// calls themselves arrive through the IPC channel (window/ipc_channel.h).
#pragma once

#include <functional>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// Runs `work` on the shared worker pool (the one the atelier's jobs run on) and hands its reply
// to `respond`; whatever `work` throws becomes a failure reply.
void respond_from_worker(std::function<IpcReply()> work, IpcRespond respond);

}  // namespace orvanel::shell
