#include "shell/facilities/file_facilities.h"

#include "shell/facilities/fs_commands.h"
#include "shell/facilities/path_functions.h"
#include "shell/ipc/transport.h"

namespace orvanel::shell {

Facility fs_facility() {
    return {"fs", [](App& app) -> Result {
                app.set_folder_scope(atelier::FolderScope());
                for (std::string_view name : kFsCommands) {
                    app.add_ipc_command({
                        .name = std::string(name),
                        .carries_bytes = fs_command_carries_bytes(name),
                        .run =
                            [](App& app, IpcCall call, IpcRespond respond) {
                                // The check is taken now, on the main thread; it reads the
                                // scope as it is when the worker asks.
                                respond_from_worker(
                                    [call = std::move(call),
                                     allowed = app.folder_scope().folder_check()] {
                                        return run_fs_command(call, allowed);
                                    },
                                    std::move(respond));
                            },
                    });
                }
                return {};
            }};
}

Facility persisted_scope_facility() {
    return {"persisted-scope", [](App& app) -> Result {
                auto file = atelier::folder_scope_file();
                if (!file) {
                    return std::unexpected(file.error());
                }
                app.set_folder_scope(atelier::FolderScope(*file));
                return {};
            }};
}

void add_path_commands(App& app) {
    for (std::string_view name : kPathCommands) {
        app.add_ipc_command({
            .name = std::string(name),
            .carries_bytes = false,
            .run =
                [](App& app, IpcCall call, IpcRespond respond) {
                    auto answer =
                        run_path_function(call.command, call.args, app.config().identifier);
                    respond(answer ? IpcReply::json(*answer) : IpcReply::failed(answer.error()));
                },
        });
    }
}

}  // namespace orvanel::shell
