// The one way a call of the site reaches a command, whatever engine carried it: the commands,
// the permission sets with their manifest, and the admission of each call in its order (the
// name's length, the window, the caller, the permission, the lookup, the arguments, the file
// contents, the run). A window's channel only turns its engine's messages into an
// `IncomingCall` and the answers back into its engine's replies. No GUI header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scope/folder_scope.h"
#include "shell/config/app_config.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/permission_set.h"
#include "shell/ipc/types.h"

namespace orvanel::shell {

// What a command works with besides its call: no more than its job needs, so that a command
// builds without any window.
struct CommandContext {
    scope::FolderScope& folder_scope;
    JobEvents& events;   // the events of the calling window's pages
    std::string window;  // the calling window's label
    // Whether the calling page may call `command`, asked again later (each event of a job is
    // checked against the page that asks for it); it holds copies only.
    std::function<bool(std::string_view command)> may_call;
};

// A command the site may call, once the caller and its permission were checked. Called on the
// main thread; `respond` may be called from any thread.
struct IpcCommand {
    std::string name;                      // "atelier_detect", "fs:read_file", "dialog:open", ...
    CarriedBody body = CarriedBody::none;  // file contents sent apart from the arguments
    std::function<void(const CommandContext& context, IpcCall call, IpcRespond respond)> run;
};

// Whether a command may take the place of one registered under its name. Only a test probe
// that swaps a command for its own says yes: a silent replacement would be a door in the
// permission layer.
enum class Replacing { refused, allowed };

// The window a call came from, as its channel knows it.
struct CallingWindow {
    std::string_view label;
    std::string_view page_url;  // the page it shows, as recorded when its main frame committed
    JobEvents& events;
};

// A call as any engine can tell it.
struct IncomingCall {
    std::string_view origin;                // of the document that called, as the engine reports it
    const CallingWindow* window = nullptr;  // null: the call came from no window of the program
    std::string_view command;
    std::string_view args;  // the arguments' JSON text
    // Opens the file contents, for a command that carries them; asked only once every check
    // passed, so a refused call's contents are never fetched.
    std::function<BodyReader()> open_body{};
};

class IpcRouter {
  public:
    // `manifest` holds every permission identifier the sets may name; `folder_scope` is the one
    // the commands check their paths against, and outlives the router.
    IpcRouter(std::vector<CommandPermission> manifest, scope::FolderScope& folder_scope);

    // The one registry of the commands. A command added under a name already taken is refused,
    // unless `replacing` allows it to replace the earlier one.
    std::expected<void, std::string> add_command(IpcCommand command,
                                                 Replacing replacing = Replacing::refused);
    const IpcCommand* command(std::string_view name) const;
    // The length of the longest command name: a call naming anything longer is refused unread.
    std::size_t longest_command_name() const;
    // The commands that send file contents apart from their arguments, for the page script.
    std::vector<std::pair<std::string, CarriedBody>> commands_carrying_body() const;

    void add_permission_set(PermissionSet set) { permission_sets_.push_back(std::move(set)); }
    const std::vector<PermissionSet>& permission_sets() const { return permission_sets_; }
    const std::vector<CommandPermission>& manifest() const { return manifest_; }

    // Checks `call` in order and runs its command, or answers why not; `respond` is called once
    // (perhaps later, from another thread, by the command).
    void admit(const IncomingCall& incoming, const IpcRespond& respond) const;

  private:
    std::vector<CommandPermission> manifest_;
    std::vector<PermissionSet> permission_sets_;
    std::vector<IpcCommand> commands_;
    scope::FolderScope& folder_scope_;
};

}  // namespace orvanel::shell
