// Prints the page script and the bridge as the window builds them, from the program's own
// command tables, as one JSON object {"page", "bridge", "handler"}: contract/page_script.test.mjs
// runs them in node beside the stand-in.
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "atelier/atelier.h"
#include "base/json.h"
#include "shell/facilities/fs_commands.h"
#include "shell/facilities/open_dialog_options.h"
#include "shell/facilities/path_functions.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/page_script.h"

namespace {

using orvanel::shell::CarriedBody;

// The window's handler is kIpcHandler (shell/window/ipc_channel.h, which needs WebKit); the
// scripts work with any name, printed beside them.
constexpr std::string_view kHandler = "ipc";

std::vector<std::pair<std::string, CarriedBody>> commands_carrying_body() {
    std::vector<std::pair<std::string, CarriedBody>> carrying;
    for (const orvanel::shell::FsCommand& row : orvanel::shell::kFsCommands) {
        if (row.body != CarriedBody::none) {
            carrying.emplace_back(std::string(row.name), row.body);
        }
    }
    return carrying;
}

std::size_t longest_command_name() {
    std::size_t longest =
        std::max(orvanel::shell::kOpenDialogCommand.size(), orvanel::shell::kEventsCommand.size());
    for (const auto& row : orvanel::atelier::kAtelierCommands) {
        longest = std::max(longest, row.name.size());
    }
    for (const auto& row : orvanel::shell::kFsCommands) {
        longest = std::max(longest, row.name.size());
    }
    for (std::string_view name : orvanel::shell::kPathCommands) {
        longest = std::max(longest, name.size());
    }
    return longest;
}

}  // namespace

int main() {
    const orvanel::Json scripts = {
        {"page", orvanel::shell::ipc_page_script(commands_carrying_body())},
        {"bridge", orvanel::shell::ipc_bridge_script(kHandler, longest_command_name())},
        {"handler", std::string(kHandler)},
    };
    std::puts(orvanel::to_json_text(scripts).c_str());
    return 0;
}
