/*
 * Installs a catalogue tool by running its install command line through a package manager. The
 * candidate is found by id, the command's first word is checked against a fixed list and looked up
 * as a program, and the remaining words become its arguments. The answer carries the exit code,
 * the duration and the end of the output.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>

#include "atelier/jobs/install.h"

#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/text.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

constexpr auto kInstallTimeout = std::chrono::seconds(900);

// The only programs an install may start; they ask for confirmation themselves.
constexpr std::array<std::string_view, 4> kInstallers = {"winget", "pkexec", "brew",
                                                         "xcode-select"};

bool is_installer(std::string_view program) {
    return std::find(kInstallers.begin(), kInstallers.end(), program) != kInstallers.end();
}

}  // namespace

std::string install_operation(std::string_view request) {
    const Json parsed = parse_or_null(request);
    const std::string* id = string_member(parsed, "id");
    if (id == nullptr)
        return error_result("no program named");
    const auto candidate = find_candidate(*id);
    if (!candidate)
        return error_result("no install for this system");
    return install_candidate(*candidate);
}

std::string install_candidate(const Json& candidate) {
    auto arguments = install_arguments(candidate);
    if (!arguments)
        return error_result("no install for this system");
    // The whole word is compared before the lookup, so a path such as /opt/brew is refused
    // although it ends in a listed name.
    if (!is_installer(arguments->front()))
        return error_result("not an installer");
    const auto installer = find_program(arguments->front());
    if (!installer)
        return error_result("installer missing on this computer");
    // The program is passed separately, so its name must go: brew, install, x leaves install, x.
    arguments->erase(arguments->begin());

    const auto started = std::chrono::steady_clock::now();
    const auto output = run_program(system::path_to_utf8(*installer), *arguments, kInstallTimeout,
                                    system::ProcessGroup::shared);
    const auto ran = std::chrono::steady_clock::now() - started;
    // Only a run that gave no result ends here; a program that exits with 3 still gets a full
    // answer, with "ok" false.
    if (!output)
        return error_result(output.error());

    // Standard error is preferred whenever it holds more than white space, even after exit code 0.
    const bool stderr_blank = trim_unicode(output->standard_error).empty();
    Json result = Json::object();
    result["code"] = output->exit_code;
    result["duration_ms"] = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(ran).count());
    result["ok"] = output->exit_code == 0;
    result["output"] = output_tail(stderr_blank ? output->standard_output : output->standard_error);
    return to_json_text(result);
}

}  // namespace orvanel::atelier
