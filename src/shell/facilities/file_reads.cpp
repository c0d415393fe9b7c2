/*
 * Reads a whole file in two pool jobs with the memory budget between them: the first opens and
 * measures the file, the budget admits its size, and the second reads it and answers. The budget
 * and the pool are captured by reference, so both must outlive the calls under way.
 */
#include "shell/facilities/file_reads.h"

#include <memory>
#include <optional>
#include <utility>

#include "shell/facilities/fs_commands.h"

namespace orvanel::shell {
namespace {

// Turns an exception from the opening job into a reply; an empty result would leave the call
// unanswered.
std::optional<IpcReply> failed_command(const std::exception* thrown) {
    return IpcReply::command_failed(thrown);
}

}  // namespace

std::string read_memory_busy() {
    // 128u << 20 is 134217728, the value of kReadMemory; changing either constant stops the build
    // until the text below agrees.
    static_assert(kReadMemory == 128u << 20 && kReadPatience == std::chrono::seconds(10),
                  "the text names the budget and the patience");
    return "not read: other reads held the window's 128 MiB for reads over 10 s; try again";
}

MemoryBudget& read_memory() {
    static auto* budget = new MemoryBudget(kReadMemory, kReadPatience);
    return *budget;
}

void run_file_read(MemoryBudget& budget, system::JobPool& pool, IpcCall call,
                   scope::FolderCheck allowed, const IpcRespond& respond) {
    // The open's answer is only a failure; a file that opened answers from its read.
    system::answer_on_pool<std::optional<IpcReply>>(
        pool, system::JobLane::quick,
        [&budget, &pool, call = std::move(call), allowed = std::move(allowed),
         respond]() -> std::optional<IpcReply> {
            auto opened = FsFileRead::open(call, allowed);
            if (!opened) {
                return std::move(opened.error());
            }
            // Shared because both callbacks given to the budget hold the open file: one reads it,
            // the other only reports it unread.
            auto file = std::make_shared<FsFileRead>(std::move(*opened));
            budget.admit(
                file->size(),
                [&pool, file, respond](MemoryBudget::Share share) {
                    system::answer_on_pool<IpcReply>(
                        pool, system::JobLane::quick,
                        // The share moves into the reply: only the answer holds it from then on.
                        [file, share = std::move(share)]() mutable {
                            IpcReply reply = file->read();
                            reply.held = std::move(share);
                            return reply;
                        },
                        respond, IpcReply::command_failed);
                },
                [file, respond] { respond(file->unread(read_memory_busy())); });
            // None means the answer comes later, from one of the two callbacks above.
            return std::nullopt;
        },
        [respond](std::optional<IpcReply> reply) {
            if (reply) {
                respond(std::move(*reply));
            }
        },
        failed_command);
}

}  // namespace orvanel::shell
