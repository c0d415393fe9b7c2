// The file-system commands the site may call ("fs:*"). Every path is first turned into its
// canonical form (for a path that does not exist yet: its nearest existing folder's canonical
// form with the missing names appended), then checked against the folder scope, and only then
// touched. No GUI header.
#pragma once

#include <array>
#include <string_view>

#include "atelier/atelier.h"
#include "shell/ipc/types.h"

namespace orvanel::shell {

inline constexpr std::array<std::string_view, 9> kFsCommands = {
    "fs:exists", "fs:stat",       "fs:read_dir",        "fs:read_file", "fs:read_text_file",
    "fs:mkdir",  "fs:write_file", "fs:write_text_file", "fs:remove",
};

// The commands whose call carries file contents as raw bytes.
bool fs_command_carries_bytes(std::string_view command);

// Runs one command on the calling thread (a worker, as it may block on the disk).
IpcReply run_fs_command(const IpcCall& call, const atelier::FolderCheck& folder_allowed);

}  // namespace orvanel::shell
