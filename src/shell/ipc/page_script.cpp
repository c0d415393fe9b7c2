#include "shell/ipc/page_script.h"

#include <string_view>

#include "base/json.h"
#include "shell/config/embedded.h"
#include "shell/ipc/body_pipe.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// The events of the window that carry a call from the page script to the bridge, and its answer
// back.
constexpr std::string_view kCallEvent = "orvanel-ipc-call";
// This name must differ from kCallEvent. Each side stops the event at its first listener, and the
// page script registers first, so with one shared name it would swallow its own call, settle the
// promise with the request itself, and the bridge would hear nothing.
constexpr std::string_view kReplyEvent = "orvanel-ipc-reply";

// The checks file is a module for the stand-in; its one export, the last line, becomes the
// return of a function here, so that the page script gets the same checks without modules.
constexpr std::string_view kChecksExport = "export {callChecks};";
constexpr std::string_view kChecksReturn = "return callChecks;";

// The scripts are built into the program beside its configuration, which the start has
// already read: one missing is a broken build, which the page's console then names.
std::string embedded_script(const char* path) {
    if (auto text = embedded_text(path)) {
        return std::move(*text);
    }
    return "throw new Error(" +
           to_json_text(std::string(path) + " is not built into this program") + ");\n";
}

// `(() => { ...the checks... return callChecks; })()`: the module's text run as a function.
std::string call_checks_factory() {
    std::string checks = embedded_script(kEmbeddedCallChecks);
    const std::size_t at = checks.rfind(kChecksExport);
    if (at == std::string::npos) {
        return "(() => { throw new Error(\"the call checks have no export\"); })";
    }
    checks.replace(at, kChecksExport.size(), kChecksReturn);
    return "(() => {\n" + checks + "})()";
}

// A script file is one function expression; the program calls it once with its values. The
// values are JSON the program writes from its own tables, never text of the page.
std::string called_with(std::string function, const Json& program, std::string_view more = {}) {
    while (!function.empty() && (function.back() == '\n' || function.back() == ' ')) {
        function.pop_back();
    }
    std::string script = std::move(function);
    script += "(" + to_json_text(program);
    if (!more.empty()) {
        script += ",\n";
        script += more;
    }
    script += ");\n";
    return script;
}

}  // namespace

std::string ipc_page_script(const std::vector<std::pair<std::string, CarriedBody>>& carrying_body) {
    Json carrying = Json::array();
    Json carrying_text = Json::array();
    for (const auto& [command, body] : carrying_body) {
        carrying.push_back(command);
        if (body == CarriedBody::text) {
            carrying_text.push_back(command);
        }
    }
    Json followed = Json::array();
    for (std::string_view command : followed_commands()) {
        followed.push_back(std::string(command));
    }
    const Json program = {
        {"carrying", std::move(carrying)},
        {"carryingText", std::move(carrying_text)},
        {"followed", std::move(followed)},
        {"eventsCommand", std::string(kEventsCommand)},
        {"callArgument", std::string(kCallArgument)},
        {"callEvent", std::string(kCallEvent)},
        {"replyEvent", std::string(kReplyEvent)},
    };
    return called_with(embedded_script(kEmbeddedPageScript), program, call_checks_factory());
}

std::string ipc_bridge_script(std::string_view handler, std::size_t longest_command) {
    const Json program = {
        {"handler", std::string(handler)},
        {"longestCommand", longest_command},
        {"nameTooLong", command_name_too_long()},
        {"maxArgs", kMaxArguments},
        {"tooLarge", arguments_too_large(kMaxArguments)},
        {"pieceSize", kBodyPiece},
        {"callEvent", std::string(kCallEvent)},
        {"replyEvent", std::string(kReplyEvent)},
    };
    return called_with(embedded_script(kEmbeddedBridgeScript), program);
}

}  // namespace orvanel::shell
