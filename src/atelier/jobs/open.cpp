#include <filesystem>
#include <functional>
#include <memory>

#include "atelier/jobs/naming.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "system/path_text.h"
#include "system/program_paths.h"

namespace orvanel::atelier {
namespace {

// Tells a followed open's events; a copy outlives the job when the opener's end is awaited.
struct OpenEvents {
    JobProgress progress;
    std::string subject;

    void tell(JobEvent::Phase phase, bool ok) const {
        if (progress)
            progress({.phase = phase,
                      .kind = "open",
                      .subject = subject,
                      .received = 0,
                      .total = std::nullopt,
                      .ok = ok});
    }
};

// The checks, then the start; the answer and whether the job has ended with it.
std::string open_checked(const Json& parsed, const scope::FolderCheck& folder_allowed,
                         const std::shared_ptr<const OpenEvents>& events, bool& ended) {
    ended = true;
    const std::string* path_text = string_member(parsed, "path");
    if (path_text == nullptr)
        return error_result("no such file");
    const auto path = scope::resolve_existing(*path_text);
    if (!path)
        return error_result("no such file");
    if (!folder_allowed(*path))
        return error_result("outside the folders you opened");

    // Without a tool, the desktop's opener: a folder in the file manager, a file with the program
    // the desktop associates with it.
    const system::DesktopOpener opener = system::desktop_opener();
    std::filesystem::path program = opener.program;
    bool exit_code_tells = opener.exit_code_tells;
    if (const std::string* app = string_member(parsed, "app")) {
        const auto found = find_tool_program(*app);
        if (!found)
            return error_result("program not found");
        program = *found;
        exit_code_tells = false;
    }
    // Where the opener's exit code tells whether anything opened (xdg-open ends with 3 when no
    // application is known for the file's type), only its end tells the outcome.
    std::function<void(std::int32_t)> on_exit;
    if (events->progress && exit_code_tells)
        on_exit = [events](std::int32_t code) { events->tell(JobEvent::Phase::ended, code == 0); };
    const bool awaits_exit = static_cast<bool>(on_exit);
    const auto launched = launch_program(system::path_to_utf8(program),
                                         {system::path_to_utf8(*path)}, std::move(on_exit));
    if (!launched)
        return error_result(launched.error());
    ended = !awaits_exit;
    return ok_result();
}

}  // namespace

std::string open_operation(std::string_view request, const scope::FolderCheck& folder_allowed,
                           const JobProgress& progress) {
    const Json parsed = parse_or_null(request);
    const std::string* path_text = string_member(parsed, "path");
    const auto events = std::make_shared<const OpenEvents>(
        OpenEvents{progress, path_text ? *path_text : std::string()});
    events->tell(JobEvent::Phase::started, false);
    bool ended = true;
    std::string answer = open_checked(parsed, folder_allowed, events, ended);
    if (ended)
        events->tell(JobEvent::Phase::ended, parse_or_null(answer).value("ok", false));
    return answer;
}

}  // namespace orvanel::atelier
