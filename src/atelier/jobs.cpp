#include <array>
#include <exception>
#include <utility>

#include "atelier/atelier.h"
#include "atelier/job_pool.h"
#include "atelier/operations.h"
#include "base/json.h"

namespace orvanel::atelier {
namespace {

struct CommandKind {
    std::string_view command;
    std::string_view kind;  // empty for the relay
};

constexpr std::array<CommandKind, 6> kCommands = {{
    {"atelier_detect", "detect"},
    {"atelier_install", "install"},
    {"atelier_open", "open"},
    {"atelier_convert", "convert"},
    {"atelier_download", "download"},
    {"atelier_relay", ""},
}};

}  // namespace

std::string error_result(std::string_view words) {
    Json failure = Json::object();
    failure["error"] = std::string(words);
    failure["ok"] = false;
    return to_json_text(failure);
}

std::string ok_result() {
    Json success = Json::object();
    success["ok"] = true;
    return to_json_text(success);
}

std::string run_job(std::string_view kind, std::string_view request, bool relayed,
                    const FolderCheck& folder_allowed) {
    // A relayed request did not come from the user's own hand: only harmless kinds may run.
    if (relayed && kind != "detect" && kind != "convert" && kind != "download")
        return error_result("confirm on the computer");
    if (kind == "open")
        return open_operation(request, folder_allowed);
    if (kind == "detect")
        return detect_operation(request);
    if (kind == "install")
        return install_operation(request);
    if (kind == "convert")
        return convert_operation(request, folder_allowed);
    if (kind == "download")
        return download_operation(request, folder_allowed);
    return error_result("unknown job");
}

std::string relay_job(std::string_view request, const FolderCheck& folder_allowed) {
    const Json parsed = parse_or_null(request);
    const std::string* kind = string_member(parsed, "kind");
    if (kind == nullptr)
        return error_result("bad request");
    const auto args = parsed.find("args");
    const std::string args_text = to_json_text(args == parsed.end() ? Json(nullptr) : *args);
    return run_job(*kind, args_text, true, folder_allowed);
}

void spawn_job(std::string kind, std::string request, FolderCheck folder_allowed, JobDone done) {
    submit_job(
        JobPool::shared(),
        [kind = std::move(kind), request = std::move(request),
         folder_allowed = std::move(folder_allowed)] {
            return run_job(kind, request, false, folder_allowed);
        },
        std::move(done));
}

bool is_atelier_command(std::string_view command) {
    for (const auto& entry : kCommands)
        if (entry.command == command)
            return true;
    return false;
}

bool run_command(std::string_view command, std::string request, FolderCheck folder_allowed,
                 JobDone done) {
    for (const auto& entry : kCommands) {
        if (entry.command != command)
            continue;
        if (entry.kind.empty()) {
            submit_job(
                JobPool::shared(),
                [request = std::move(request), folder_allowed = std::move(folder_allowed)] {
                    return relay_job(request, folder_allowed);
                },
                std::move(done));
        } else {
            spawn_job(std::string(entry.kind), std::move(request), std::move(folder_allowed),
                      std::move(done));
        }
        return true;
    }
    return false;
}

}  // namespace orvanel::atelier
