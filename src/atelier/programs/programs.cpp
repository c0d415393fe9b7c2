/*
 * Turns a catalogue id or a program name into a path on this computer, and asks a found program
 * for its version. find_tool_program takes the candidate's program text for this system and hands
 * it to find_program, which tries the folders one after another and stops at the first hit.
 * probe_version runs a path the caller already holds and keeps one line of what it printed.
 */
#include "atelier/programs/programs.h"

#include <chrono>
#include <vector>

#include "atelier/programs/catalogue.h"
#include "base/text.h"
#include "system/environment.h"
#include "system/path_text.h"
#include "system/program_search.h"

namespace orvanel::atelier {
namespace {

constexpr auto kProbeTimeout = std::chrono::seconds(5);
constexpr std::size_t kVersionLength = 120;

// Reads the environment afresh for each search. With neither variable set the list is empty and a
// search by bare name finds nothing.
std::vector<std::filesystem::path> search_folders() {
    std::vector<std::filesystem::path> folders;
    if (const auto path = system::environment_value("PATH"))
        folders = system::split_path_list(*path);
    if (const auto home = system::environment_value("HOME")) {
        folders.push_back(system::path_from_utf8(*home) / ".local" / "bin");
        folders.push_back(system::path_from_utf8(*home) / "bin");
    }
    return folders;
}

std::optional<std::string> first_line(std::string_view text) {
    while (!text.empty()) {
        const auto newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim_unicode(line);
        if (!line.empty())
            return std::string(first_scalars(line, kVersionLength));
        // Without this break a blank last line would never end the loop: npos + 1 wraps to 0, so
        // nothing would be removed from the text.
        if (newline == std::string_view::npos)
            break;
        text.remove_prefix(newline + 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view name) {
    const std::filesystem::path wanted = system::path_from_utf8(name);  // the catalogue's text
    if (wanted.is_absolute()) {
        if (system::names_file(wanted))
            return wanted;
        return std::nullopt;
    }
    for (const auto& folder : search_folders()) {
        if (auto found = system::program_in_folder(folder, wanted))
            return found;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> find_tool_program(std::string_view id) {
    const auto candidate = find_candidate(id);
    if (!candidate)
        return std::nullopt;
    const auto program = candidate_program(*candidate);
    if (!program)
        return std::nullopt;
    return find_program(*program);
}

std::optional<std::string> probe_version(const std::filesystem::path& program,
                                         const Json& candidate) {
    const auto output =
        run_program(system::path_to_utf8(program), version_arguments(candidate), kProbeTimeout);
    if (!output)
        return std::nullopt;
    // Standard error counts only when standard output is blank, so a warning printed there cannot
    // hide the version.
    const bool stdout_blank = trim_unicode(output->standard_output).empty();
    return first_line(stdout_blank ? output->standard_error : output->standard_output);
}

}  // namespace orvanel::atelier
