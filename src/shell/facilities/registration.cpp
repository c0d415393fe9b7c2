#include "shell/facilities/registration.h"

#include "shell/facilities/file_facilities.h"
#include "shell/facilities/open_dialog.h"
#include "shell/facilities/opener.h"

namespace orvanel::shell {

void register_facilities(AppBuilder& builder) {
    builder.facility(opener_facility());
    builder.facility(dialog_facility());
    builder.facility(fs_facility());
    builder.facility(persisted_scope_facility());
}

CommandHandler atelier_commands() {
    return [](App& app, std::string_view command, std::string request, atelier::JobDone done) {
        return atelier::run_command(command, std::move(request), app.folder_scope().folder_check(),
                                    std::move(done));
    };
}

}  // namespace orvanel::shell
