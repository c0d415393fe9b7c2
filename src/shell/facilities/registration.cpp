/*
 * Fills the builder with command sets and facilities, and makes the router entries that start
 * atelier jobs and hand out their events. An atelier call is parsed, given a progress reporter if
 * its command is a followed one, and passed to atelier::run_command with a folder check and a
 * callback for the answer. Progress does not travel with that answer: it goes through
 * context.events, where the page collects it with the separate events command.
 */
#include "shell/facilities/registration.h"

#include <string_view>

#include "atelier/atelier.h"
#include "shell/facilities/file_facilities.h"
#include "shell/facilities/open_dialog.h"
#include "shell/facilities/opener.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
void register_facilities(AppBuilder& builder) {
    builder.commands([](App& app) { return add_path_commands(app); });
    builder.commands([](App& app) { return add_atelier_commands(app.router()); });
    builder.facility(opener_facility());
    builder.facility(dialog_facility());
    builder.facility(fs_facility());
    builder.facility(persisted_scope_facility());
}

Result add_atelier_commands(IpcRouter& router, FolderCheckOf check_of, Replacing replacing) {
    // Calling an empty std::function throws, so the default is filled in before the handlers copy
    // it.
    if (!check_of) {
        check_of = [](const scope::FolderScope& scope) { return scope.folder_check(); };
    }
    for (const atelier::AtelierCommand& row : atelier::kAtelierCommands) {
        Result added = router.add_command(
            {
                .name = std::string(row.name),
                .run =
                    [check_of](const CommandContext& context, const IpcCall& call,
                               const IpcRespond& respond) {
                        auto request = atelier_request(call);
                        if (!request) {
                            respond(IpcReply::failed(request.error()));
                            return;
                        }
                        // The callback holds its own copy of respond, because a job may finish
                        // after this handler has returned.
                        auto done = [respond](std::string answer) {
                            respond(IpcReply::text(std::move(answer)));
                        };
                        // Stays empty for a command that is not followed.
                        atelier::JobProgress progress;
                        if (is_followed_command(call.command)) {
                            progress = context.events.follow(call.command, call.page,
                                                             call_number(call.args));
                        }
                        // Moving done away leaves respond itself usable, so the refusal below can
                        // still be sent.
                        if (!atelier::run_command(call.command, std::move(*request),
                                                  check_of(context.folder_scope), std::move(done),
                                                  std::move(progress))) {
                            respond(IpcReply::failed("unknown command \"" + call.command + "\""));
                        }
                    },
            },
            replacing);
        // The first refusal ends the loop; commands added before it are not taken back here, and
        // the events command is not added.
        if (!added) {
            return added;
        }
    }
    return add_events_command(router, replacing);
}

Result add_events_command(IpcRouter& router, Replacing replacing) {
    return router.add_command(
        {
            .name = std::string(kEventsCommand),
            .run =
                [](const CommandContext& context, IpcCall call, IpcRespond respond) {
                    // The newest event the asker has had; without one, everything still waiting.
                    // Each event is checked against the page that asked, as every call is.
                    const Json& after = call.args.contains("after") ? call.args["after"] : Json();
                    // An "after" of 7 is passed on as 7; a missing one, a negative number, a
                    // fraction or a string such as "7" counts as 0.
                    context.events.ask(call.page,
                                       after.is_number_unsigned() ? after.get<std::uint64_t>() : 0,
                                       context.may_call, std::move(respond));
                },
        },
        replacing);
}

}  // namespace orvanel::shell
