// Where each file command runs: the whole-file reads under the memory of the window's reads, the
// writes that take their contents from the page on a lane of their own (they wait on the page
// between pieces, and a slow page must not hold a worker that the small calls need), the rest on
// the quick lane. No GUI header.
#pragma once

#include "scope/folder_scope.h"
#include "shell/facilities/memory_budget.h"
#include "shell/ipc/types.h"
#include "system/job_pool.h"

namespace orvanel::shell {

void run_file_call(MemoryBudget& reads, system::JobPool& pool, IpcCall call,
                   scope::FolderCheck allowed, IpcRespond respond);

}  // namespace orvanel::shell
