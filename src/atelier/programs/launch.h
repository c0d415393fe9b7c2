// Starting a program that lives on its own: the caller does not wait for it.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace orvanel::atelier {

// Starts `program` (a path, or a bare name looked up on PATH by the system) with `arguments`
// and the null device as standard input, output and error, in a process group of its own, and
// returns once it runs. Its end is collected in the background, so no zombie stays behind, and
// its exit code told to `on_exit` when set. Fails with the system's message.
std::expected<void, std::string> launch_program(
    const std::string& program, const std::vector<std::string>& arguments,
    std::function<void(std::int32_t exit_code)> on_exit = {});

}  // namespace orvanel::atelier
