#include "atelier/jobs/naming.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/launch.h"
#include "atelier/programs/programs.h"
#include "base/json.h"

namespace orvanel::atelier {
namespace {

// The desktop's opener: it shows a folder in the file manager and opens a file with the
// program the desktop associates with it. Started by name; the system finds it.
constexpr const char* kFileExplorer = "xdg-open";

}  // namespace

std::string open_operation(std::string_view request, const FolderCheck& folder_allowed) {
    const Json parsed = parse_or_null(request);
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
        program = found->string();
    }
    const auto launched = launch_program(program, {path->string()});
    if (!launched)
        return error_result(launched.error());
    return ok_result();
}

}  // namespace orvanel::atelier
