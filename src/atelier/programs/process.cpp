/*
 * Runs external programs through system::run_process and turns their raw output into valid UTF-8
 * text. run_tool builds on run_program and reduces the result to success or a short error text,
 * which output_tail cuts from what the program printed.
 */
#include "atelier/programs/programs.h"

#include "base/text.h"

namespace orvanel::atelier {
namespace {

constexpr std::size_t kTailLength = 2000;

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout, system::ProcessGroup group) {
    auto output = system::run_process(program, arguments, {.timeout = timeout, .group = group});
    // Only a run that gave no result fails here; a non-zero exit code is still a successful run,
    // and judging it is left to the caller.
    if (!output)
        return std::unexpected(std::move(output.error()));
    return ProgramOutput{.standard_output = repair_utf8(output->standard_output),
                         .exit_code = output->exit_code,
                         .standard_error = repair_utf8(output->standard_error)};
}

std::expected<void, std::string> run_tool(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          std::chrono::milliseconds timeout) {
    auto output = run_program(program, arguments, timeout);
    if (!output)
        return std::unexpected(output.error());
    if (output->exit_code != 0) {
        // Standard error is preferred, but a tool that left only white space there has its
        // standard output reported instead.
        const bool stderr_blank = trim_unicode(output->standard_error).empty();
        return std::unexpected(
            output_tail(stderr_blank ? output->standard_output : output->standard_error));
    }
    return {};
}

std::string output_tail(std::string_view text) {
    // Trimming comes first, so trailing blank lines do not use up the 2000 characters.
    return std::string(last_scalars(trim_unicode(text), kTailLength));
}

}  // namespace orvanel::atelier
