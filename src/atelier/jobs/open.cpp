#include <functional>
#include <memory>

#include "atelier/jobs/naming.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

// The desktop's opener: it shows a folder in the file manager and opens a file with the
// program the desktop associates with it. Started by name; the system finds it.
// Started by name: the system finds it.
#ifdef _WIN32
constexpr const char* kFileExplorer = "explorer";
#else
constexpr const char* kFileExplorer = "xdg-open";
#endif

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
std::string open_checked(const Json& parsed, const FolderCheck& folder_allowed,
                         const std::shared_ptr<const OpenEvents>& events, bool& ended) {
    ended = true;
    const std::string* path_text = string_member(parsed, "path");
    if (path_text == nullptr)
        return error_result("no such file");
    const auto path = resolve_existing(*path_text);
    if (!path)
        return error_result("no such file");
    if (!folder_allowed(*path))
        return error_result("outside the folders you opened");

    std::string program = kFileExplorer;
    if (const std::string* app = string_member(parsed, "app")) {
        const auto found = find_tool_program(*app);
        if (!found)
            return error_result("program not found");
        program = system::path_to_utf8(*found);
    }
    // The desktop's opener exits with a failure when no application takes the file (3 when
    // none is known for its type): only its end tells whether anything opened.
    std::function<void(std::int32_t)> on_exit;
    if (events->progress && program == kFileExplorer)
        on_exit = [events](std::int32_t code) { events->tell(JobEvent::Phase::ended, code == 0); };
    const bool awaits_exit = static_cast<bool>(on_exit);
    const auto launched =
        launch_program(program, {system::path_to_utf8(*path)}, std::move(on_exit));
    if (!launched)
        return error_result(launched.error());
    ended = !awaits_exit;
    return ok_result();
}

}  // namespace

std::string open_operation(std::string_view request, const FolderCheck& folder_allowed,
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
