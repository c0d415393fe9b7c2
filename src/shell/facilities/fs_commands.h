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
#include "system/atomic_file.h"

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

// The whole file an fs:read_file or fs:read_text_file call reads, opened and measured before a
// byte of it is read, so that a caller can hold the read back until its bytes fit the memory
// reads may take at once: open() takes the call, checks the path against the folder scope, opens
// the file below its pick following no link and refuses one over the limit; size() is what the
// answer will hold; read() reads it and gives the call's reply. Every failure is the reply to
// send. run_fs_command does the same at once.
class FsFileRead {
  public:
    static std::expected<FsFileRead, IpcReply> open(const IpcCall& call,
                                                    const scope::FolderCheck& allowed);

    std::size_t size() const { return size_; }
    IpcReply read();
    // The read's failure for `reason`, the file unread.
    IpcReply unread(std::string_view reason) const;

  private:
    FsFileRead(std::string text, system::Descriptor file, bool as_text, std::size_t size);
    IpcReply too_large() const;

    std::string text_;  // the path as the site wrote it, for messages
    system::Descriptor file_;
    bool as_text_;
    std::size_t size_;
};

// Whether `command` is one that FsFileRead runs.
bool reads_whole_file(std::string_view command);

// The file an fs:write_file or fs:write_text_file call writes, for a caller that receives the
// body in pieces rather than whole: open() takes the call's arguments ("path", "append"), checks
// the path against the folder scope and starts the file's new content beside it below its pick,
// following no link (for "append", a copy of its content so far); then write() each piece and
// finish(), which puts the new content in the file's place. Until then, and whenever the target
// is dropped unfinished, the file stays as it was and nothing of the write is left. Every failure
// is the reply to send. run_fs_command does the same, reading the call's body in pieces.
class FsWriteTarget {
  public:
    static std::expected<FsWriteTarget, IpcReply> open(const Json& args,
                                                       const scope::FolderCheck& folder_allowed);

    // Writes the whole piece.
    std::expected<void, IpcReply> write(std::string_view piece);

    // Puts the new content in place and gives the call's reply.
    IpcReply finish();

  private:
    FsWriteTarget(std::string text, system::AtomicFile writer);

    std::string text_;  // the path as the site wrote it, for messages
    system::AtomicFile writer_;
};

}  // namespace orvanel::shell
