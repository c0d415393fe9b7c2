// The IPC request reader: the command from the path, the arguments from the body or the query,
// an atelier command's request. No input crashes it; a call it accepts has an object of
// arguments.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "shell/ipc/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 3);
    const std::string command = orvanel::shell::command_from_path(parts[0]);
    const bool carries_bytes = !parts[0].empty() && (parts[0].front() & 1);
    auto call = orvanel::shell::read_call(command, carries_bytes, parts[1], std::string(parts[2]));
    if (!call)
        return 0;
    if (!call->args.is_object())
        std::abort();
    (void)orvanel::shell::atelier_request(*call);
    (void)orvanel::to_json_text(call->args);
    return 0;
}
