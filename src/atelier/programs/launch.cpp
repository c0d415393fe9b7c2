/*
 * Starts a program that runs on its own by handing system::start_process a fixed set of options.
 */
#include "atelier/programs/programs.h"

#include "system/process.h"

namespace orvanel::atelier {

std::expected<void, std::string> launch_program(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                std::function<void(std::int32_t)> on_exit) {
    // The callback is moved into the options, and the result of the start is passed on unchanged
    // as this function's own.
    return system::start_process(program, arguments,
                                 {.search_path = true,
                                  .group = system::ProcessGroup::own,
                                  .inherit_output = false,
                                  .on_exit = std::move(on_exit)});
}

}  // namespace orvanel::atelier
