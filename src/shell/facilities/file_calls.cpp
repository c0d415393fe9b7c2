/*
 * Sends a whole-file read to run_file_read, where it must first fit the memory budget, and runs
 * any other file command as a single pool job that answers through `respond`.
 */
#include "shell/facilities/file_calls.h"

#include <utility>

#include "shell/facilities/file_reads.h"
#include "shell/facilities/fs_commands.h"

namespace orvanel::shell {

void run_file_call(MemoryBudget& reads, system::JobPool& pool, IpcCall call,
                   scope::FolderCheck allowed, IpcRespond respond) {
    if (reads_whole_file(call.command)) {
        run_file_read(reads, pool, std::move(call), std::move(allowed), respond);
        return;
    }
    // A call without a body, such as fs:stat, takes the quick lane.
    const auto lane = call.body ? system::JobLane::paced : system::JobLane::quick;
    system::answer_on_pool<IpcReply>(
        pool, lane,
        [call = std::move(call), allowed = std::move(allowed)] {
            return run_fs_command(call, allowed);
        },
        std::move(respond), IpcReply::command_failed);
}

}  // namespace orvanel::shell
