// The whole-file reads (fs:read_file, fs:read_text_file) as the window runs them: each answer
// holds its file in memory until the page has it, so reads under way at once may hold no more
// than kReadMemory between them; a read that does not fit waits for those before it, while they
// are answered: when none has been for kReadPatience (answers a page is slow to take, or never
// takes), it fails with a clear error rather than wait silently. No GUI header.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "scope/folder_scope.h"
#include "shell/facilities/memory_budget.h"
#include "shell/ipc/types.h"
#include "system/job_pool.h"

namespace orvanel::shell {

// The file contents the reads under way may hold at once: one read of the largest file, with
// room beside it for small ones.
inline constexpr std::size_t kReadMemory = 134'217'728;

// How long a read waits for the reads before it with none of them answered.
inline constexpr auto kReadPatience = std::chrono::seconds(10);

// Why a read that waited that long fails.
std::string read_memory_busy();

// The budget of the window's reads, created on first use and never destroyed.
MemoryBudget& read_memory();

// Opens and measures the file on a quick worker of `pool`, then reads it on another once its
// size fits `budget`; the reply holds its share until it has been handed to the page.
void run_file_read(MemoryBudget& budget, system::JobPool& pool, IpcCall call,
                   scope::FolderCheck allowed, const IpcRespond& respond);

}  // namespace orvanel::shell
