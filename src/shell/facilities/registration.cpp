#include "shell/facilities/registration.h"

#include <string_view>

#include "atelier/atelier.h"
#include "shell/facilities/file_facilities.h"
#include "shell/facilities/open_dialog.h"
#include "shell/facilities/opener.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/permission_check.h"
#include "shell/ipc/request.h"
#include "shell/window/main_window.h"

namespace orvanel::shell {
void register_facilities(AppBuilder& builder) {
    builder.commands([](App& app) { return add_path_commands(app); });
    builder.commands([](App& app) { return add_atelier_commands(app); });
    builder.facility(opener_facility());
    builder.facility(dialog_facility());
    builder.facility(fs_facility());
    builder.facility(persisted_scope_facility());
}

Result add_atelier_commands(App& app, FolderCheckOf check_of, Replacing replacing) {
    if (!check_of) {
        check_of = [](const App& app) { return app.folder_scope().folder_check(); };
    }
    for (const atelier::AtelierCommand& row : atelier::kAtelierCommands) {
        Result added = app.add_ipc_command(
            {
                .name = std::string(row.name),
                .run =
                    [check_of](App& app, IpcCall call, IpcRespond respond) {
                        auto request = atelier_request(call);
                        if (!request) {
                            respond(IpcReply::failed(request.error()));
                            return;
                        }
                        auto done = [respond](std::string answer) {
                            respond(IpcReply::text(std::move(answer)));
                        };
                        atelier::JobProgress progress;
                        MainWindow* window = app.window();
                        if (window && is_followed_command(call.command)) {
                            progress = window->job_events().follow(call.command, call.page,
                                                                   call_number(call.args));
                        }
                        if (!atelier::run_command(call.command, std::move(*request), check_of(app),
                                                  std::move(done), std::move(progress))) {
                            respond(IpcReply::failed("unknown command \"" + call.command + "\""));
                        }
                    },
            },
            replacing);
        if (!added) {
            return added;
        }
    }
    return add_events_command(app, replacing);
}

Result add_events_command(App& app, Replacing replacing) {
    return app.add_ipc_command(
        {
            .name = std::string(kEventsCommand),
            .run =
                [](App& app, IpcCall call, IpcRespond respond) {
                    MainWindow* window = app.window();
                    if (!window) {
                        respond(
                            IpcReply::refused("the call does not come from the program's window"));
                        return;
                    }
                    // Each event is checked against the page that asked, as every call is.
                    auto may_call = [&app, window_label = call.window,
                                     page_url = call.page_url](std::string_view command) {
                        return permission_for({window_label, page_url}, command,
                                              app.permission_sets(), app.manifest())
                            .has_value();
                    };
                    // The newest event the asker has had; without one, everything still waiting.
                    const Json& after = call.args.contains("after") ? call.args["after"] : Json();
                    window->job_events().ask(
                        call.page, after.is_number_unsigned() ? after.get<std::uint64_t>() : 0,
                        std::move(may_call), std::move(respond));
                },
        },
        replacing);
}

}  // namespace orvanel::shell
