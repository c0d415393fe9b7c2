// The file-system commands the site may call ("fs:*"). Every path is first turned into its
// canonical form (for a path that does not exist yet: its nearest existing folder's canonical
// form with the missing names appended), then checked against the folder scope, and only then
// touched, through descriptors opened below the pick that allows it and never by path again, so
// a folder swapped for a link after the check cannot lead out of the scope. No GUI header.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "scope/folder_scope.h"
#include "shell/ipc/types.h"
#include "system/descriptor.h"

namespace orvanel::shell {

// One file-system command and its traits: the facility registers it, the page script sends its
// file contents apart from the arguments when it carries them, run_fs_command runs its operation,
// and the contract is checked against it, all from this row. Every one runs on a quick worker.
struct FsCommand {
    std::string_view name;
    CarriedBody body;  // the file contents the call carries apart from its arguments
    // Runs the command on the calling thread (a worker, as it may block on the disk).
    IpcReply (*operation)(const IpcCall& call, const scope::FolderCheck& folder_allowed);
};

extern const std::array<FsCommand, 9> kFsCommands;

// The row of the command `name`, or null.
const FsCommand* fs_command(std::string_view name);

// Runs the operation of `call.command`'s row on the calling thread.
IpcReply run_fs_command(const IpcCall& call, const scope::FolderCheck& folder_allowed);

// The file an fs:write_file or fs:write_text_file call writes, for a caller that receives the
// body in pieces rather than whole: open() takes the call's arguments ("path", "append"), checks
// the path against the folder scope and opens the file below its pick, following no link
// (created, and emptied unless "append" is true); then write() each piece and finish(). Every
// failure is the reply to send. run_fs_command does the same, reading the call's body in pieces.
class FsWriteTarget {
  public:
    static std::expected<FsWriteTarget, IpcReply> open(const Json& args,
                                                       const scope::FolderCheck& folder_allowed);

    // Writes the whole piece.
    std::expected<void, IpcReply> write(std::string_view piece);

    // Closes the file and gives the call's reply.
    IpcReply finish();

  private:
    FsWriteTarget(std::string text, system::Descriptor file);

    std::string text_;  // the path as the site wrote it, for messages
    system::Descriptor file_;
};

}  // namespace orvanel::shell
