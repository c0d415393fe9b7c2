#include "atelier/programs/launch.h"

#include "system/process.h"

namespace orvanel::atelier {

std::expected<void, std::string> launch_program(const std::string& program,
                                                const std::vector<std::string>& arguments) {
    return system::start_process(program, arguments,
                                 {.search_path = true, .group = system::ProcessGroup::own});
}

}  // namespace orvanel::atelier
