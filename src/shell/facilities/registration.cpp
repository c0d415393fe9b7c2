#include "shell/facilities/registration.h"

#include <array>
#include <string_view>

#include "shell/facilities/file_facilities.h"
#include "shell/facilities/open_dialog.h"
#include "shell/facilities/opener.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

constexpr std::array<std::string_view, 6> kAtelierCommands = {
    "atelier_detect",  "atelier_install",  "atelier_open",
    "atelier_convert", "atelier_download", "atelier_relay",
};

}  // namespace

void register_facilities(AppBuilder& builder) {
    builder.commands([](App& app) { add_path_commands(app); });
    builder.commands([](App& app) { add_atelier_commands(app); });
    builder.facility(opener_facility());
    builder.facility(dialog_facility());
    builder.facility(fs_facility());
    builder.facility(persisted_scope_facility());
}

void add_atelier_commands(App& app, FolderCheckOf check_of) {
    if (!check_of) {
        check_of = [](const App& app) { return app.folder_scope().folder_check(); };
    }
    for (std::string_view name : kAtelierCommands) {
        app.add_ipc_command({
            .name = std::string(name),
            .carries_bytes = false,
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
                    if (!atelier::run_command(call.command, std::move(*request), check_of(app),
                                              std::move(done))) {
                        respond(IpcReply::failed("unknown command \"" + call.command + "\""));
                    }
                },
        });
    }
}

}  // namespace orvanel::shell
