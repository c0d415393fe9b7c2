// The IPC request reader: the command from the path, the arguments from the JSON body (collected
// under its cap) or from the query with the raw bytes left in the body, an atelier command's
// request. No input crashes it; a call it accepts has an object of arguments, and a body it
// collected never passes the cap.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "shell/ipc/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 3);
    std::string command = orvanel::shell::command_from_path(parts[0]);
    const bool carries_bytes = !parts[0].empty() && (parts[0].front() & 1);

    auto call = [&] {
        if (carries_bytes)
            return orvanel::shell::read_byte_call(command, parts[1],
                                                  orvanel::shell::body_of(std::string(parts[2])));
        // A small cap, so that the fuzzer's inputs reach it.
        orvanel::shell::CallBody body(4096);
        for (std::size_t at = 0; at < parts[2].size(); at += 512) {
            if (!body.add(parts[2].substr(at, 512)))
                return std::expected<orvanel::shell::IpcCall, std::string>(
                    std::unexpected("too large"));
        }
        const std::string text = body.take();
        if (text.size() > 4096)
            std::abort();
        return orvanel::shell::read_call(command, text);
    }();
    if (!call)
        return 0;
    if (!call->args.is_object())
        std::abort();
    (void)orvanel::shell::atelier_request(*call);
    (void)orvanel::to_json_text(call->args);
    return 0;
}
