/*
 * Installs the file commands, the folder scope they are checked against and the path functions
 * into an App. A file command takes the scope's check on the main thread and hands the call to
 * run_file_call, while a path function answers inside its handler. Both facilities here set the
 * app's folder scope, fs with an empty one, so persisted-scope has to run after fs for the stored
 * picks to stay in use.
 */
#include "shell/facilities/file_facilities.h"

#include "shell/facilities/file_calls.h"
#include "shell/facilities/file_reads.h"
#include "shell/facilities/fs_commands.h"
#include "shell/facilities/path_functions.h"
#include "system/job_pool.h"

namespace orvanel::shell {

Facility fs_facility() {
    return {"fs", [](App& app) -> Result {
                app.set_folder_scope(scope::FolderScope());
                for (const FsCommand& row : kFsCommands) {
                    Result added = app.router().add_command({
                        .name = std::string(row.name),
                        .body = row.body,
                        .run =
                            [](const CommandContext& context, IpcCall call, IpcRespond respond) {
                                // The check is taken now, on the main thread; it reads the
                                // scope as it is when the worker asks.
                                run_file_call(read_memory(), system::JobPool::shared(),
                                              std::move(call), context.folder_scope.folder_check(),
                                              std::move(respond));
                            },
                    });
                    // Stops at the first command the router refuses; the ones added before it are
                    // not taken back here.
                    if (!added) {
                        return added;
                    }
                }
                return {};
            }};
}

Facility persisted_scope_facility() {
    return {"persisted-scope", [](App& app) -> Result {
                auto file = scope::folder_scope_file(app.config().identifier);
                // Without a place for the file the facility fails before it touches the app's
                // scope.
                if (!file) {
                    return std::unexpected(file.error());
                }
                app.set_folder_scope(scope::FolderScope(*file));
                return {};
            }};
}

// Each handler carries its own copy of the identifier, so it needs nothing from `app` once it is
// registered.
Result add_path_commands(App& app) {
    for (std::string_view name : kPathCommands) {
        Result added = app.router().add_command({
            .name = std::string(name),
            .run =
                [identifier = app.config().identifier](const CommandContext&, const IpcCall& call,
                                                       const IpcRespond& respond) {
                    auto answer = run_path_function(call.command, call.args, identifier);
                    respond(answer ? IpcReply::json(*answer) : IpcReply::failed(answer.error()));
                },
        });
        if (!added) {
            return added;
        }
    }
    return {};
}

}  // namespace orvanel::shell
