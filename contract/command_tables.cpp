// Prints the program's command tables as one JSON object, as the window registers them: the
// atelier's rows, the file commands' rows, the path functions, the dialog's command and the
// events command. contract/generate.py checks the contract against this instead of the sources'
// text.
#include <cstdio>
#include <string>

#include "atelier/atelier.h"
#include "base/json.h"
#include "shell/facilities/fs_commands.h"
#include "shell/facilities/open_dialog_options.h"
#include "shell/facilities/path_functions.h"
#include "shell/ipc/job_events.h"

namespace {

using orvanel::Json;

std::string text(std::string_view view) {
    return std::string(view);
}

Json atelier_rows() {
    Json rows = Json::array();
    for (const orvanel::atelier::AtelierCommand& row : orvanel::atelier::kAtelierCommands) {
        rows.push_back({
            {"name", text(row.name)},
            {"kind", text(row.kind)},
            {"lane", row.lane == orvanel::system::JobLane::quick ? "quick" : "slow"},
            {"relayable", row.relayable},
            {"followed", row.followed},
            {"subject", text(row.subject)},
        });
    }
    return rows;
}

const char* body_name(orvanel::shell::CarriedBody body) {
    switch (body) {
        case orvanel::shell::CarriedBody::bytes:
            return "bytes";
        case orvanel::shell::CarriedBody::text:
            return "text";
        case orvanel::shell::CarriedBody::none:
            break;
    }
    return "none";
}

Json fs_rows() {
    Json rows = Json::array();
    for (const orvanel::shell::FsCommand& row : orvanel::shell::kFsCommands) {
        rows.push_back({{"name", text(row.name)},
                        {"carries_bytes", row.body != orvanel::shell::CarriedBody::none},
                        {"body", body_name(row.body)}});
    }
    return rows;
}

Json path_names() {
    Json names = Json::array();
    for (std::string_view name : orvanel::shell::kPathCommands) {
        names.push_back(text(name));
    }
    return names;
}

}  // namespace

int main() {
    const Json tables = {
        {"atelier", atelier_rows()},
        {"fs", fs_rows()},
        {"path", path_names()},
        {"facility", Json::array({text(orvanel::shell::kOpenDialogCommand)})},
        {"events", text(orvanel::shell::kEventsCommand)},
    };
    std::puts(tables.dump(2).c_str());
    return 0;
}
