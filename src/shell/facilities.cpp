#include "shell/facilities.h"

#include "shell/opener.h"

namespace orvanel::shell {

void register_facilities(AppBuilder& builder) {
    builder.facility(opener_facility());
}

CommandHandler atelier_commands() {
    return [](std::string_view command, std::string request, atelier::JobDone done) {
        // The folder scope arrives with the file-system facility; until then no path passes.
        return atelier::run_command(
            command, std::move(request), [](const std::filesystem::path&) { return false; },
            std::move(done));
    };
}

}  // namespace orvanel::shell
