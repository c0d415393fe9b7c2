/*
 * Holds the registered commands and takes an incoming call through its checks to the one command
 * it names. admit stops at the first check that fails and answers there; after the last one, the
 * command gets respond and answers itself. Who may call is settled before the arguments are looked
 * at, and those answers are refused; an unknown command or bad arguments give failed.
 */
#include "shell/ipc/router.h"

#include <algorithm>
#include <exception>

#include "shell/ipc/caller.h"
#include "shell/ipc/permission_check.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {

IpcRouter::IpcRouter(std::vector<CommandPermission> manifest, scope::FolderScope& folder_scope)
    : manifest_(std::move(manifest)), folder_scope_(folder_scope) {}

std::expected<void, std::string> IpcRouter::add_command(IpcCommand command, Replacing replacing) {
    for (IpcCommand& known : commands_) {
        if (known.name == command.name) {
            if (replacing != Replacing::allowed) {
                return std::unexpected("the command \"" + command.name + "\" is registered twice");
            }
            // Replaced in place, so the command keeps its position and its name stays unique in
            // the list.
            known = std::move(command);
            return {};
        }
    }
    commands_.push_back(std::move(command));
    return {};
}

const IpcCommand* IpcRouter::command(std::string_view name) const {
    for (const IpcCommand& command : commands_) {
        if (command.name == name) {
            // The pointer goes into commands_ and is good only until add_command changes that
            // list.
            return &command;
        }
    }
    return nullptr;
}

std::size_t IpcRouter::longest_command_name() const {
    // Stays 0 with no commands registered; admit then turns away every name that is not empty.
    std::size_t longest = 0;
    for (const IpcCommand& command : commands_) {
        longest = std::max(longest, command.name.size());
    }
    return longest;
}

std::vector<std::pair<std::string, CarriedBody>> IpcRouter::commands_carrying_body() const {
    std::vector<std::pair<std::string, CarriedBody>> carrying;
    for (const IpcCommand& command : commands_) {
        if (command.body != CarriedBody::none) {
            carrying.emplace_back(command.name, command.body);
        }
    }
    return carrying;
}

// The name's length first: a page's name of megabytes is neither looked up nor repeated. Then
// the caller (the document must be the page the window shows), the permission, the arguments;
// only then does the command start, and only the command asks for the file contents.
void IpcRouter::admit(const IncomingCall& incoming, const IpcRespond& respond) const {
    if (incoming.command.size() > longest_command_name()) {
        respond(IpcReply::refused(command_name_too_long()));
        return;
    }
    const CallingWindow* window = incoming.window;
    // Without a window this is empty text, and the null test below ends the call before the window
    // is read.
    const std::string_view page = window ? window->page_url : std::string_view();
    auto caller = check_caller({incoming.origin, page});
    if (!window || !caller) {
        respond(IpcReply::refused(caller ? "the call does not come from the program's window"
                                         : caller.error()));
        return;
    }
    // Asked before the lookup, so a page without permission gets the same answer whether or not
    // the command exists.
    auto allowed =
        permission_for({window->label, page}, incoming.command, permission_sets_, manifest_);
    if (!allowed) {
        respond(IpcReply::refused(allowed.error()));
        return;
    }
    const IpcCommand* known = command(incoming.command);
    if (!known) {
        respond(IpcReply::failed("unknown command \"" + echoed(incoming.command) + "\""));
        return;
    }
    if (auto within = arguments_within(incoming.args); !within) {
        respond(IpcReply::failed(within.error()));
        return;
    }
    auto call = read_call(std::string(incoming.command), incoming.args);
    if (!call) {
        respond(IpcReply::failed(call.error()));
        return;
    }
    if (known->body != CarriedBody::none && incoming.open_body) {
        call->body = incoming.open_body();
    }
    call->window = window->label;
    call->page_url = page;
    call->page = window->events.page();
    // may_call owns copies of the label and address, so it can be kept after incoming is gone; it
    // also holds this, so the router must outlive it.
    const CommandContext context{
        .folder_scope = folder_scope_,
        .events = window->events,
        .window = std::string(window->label),
        .may_call =
            [this, label = std::string(window->label),
             page_url = std::string(page)](std::string_view command) {
                return permission_for({label, page_url}, command, permission_sets_, manifest_)
                    .has_value();
            },
    };
    // An exception becomes a failed answer. A command must therefore not throw once it has
    // answered, or the call gets a second answer.
    try {
        known->run(context, std::move(*call), respond);
    } catch (const std::exception& error) {
        respond(IpcReply::failed(std::string("the command failed: ") + error.what()));
    }
}

}  // namespace orvanel::shell
