#include "system/process.h"
#include "update/update.h"

namespace orvanel::update {

std::expected<void, std::string> start_program(const std::filesystem::path& program) {
    const std::string path = program.string();
    // The new copy carries on this one: it keeps this one's output and process group.
    auto started = system::start_process(
        path, {}, {.group = system::ProcessGroup::shared, .inherit_output = true});
    if (!started)
        return std::unexpected("cannot start " + path + ": " + started.error());
    return {};
}

}  // namespace orvanel::update
