// The IPC request reader: a command name and the arguments' JSON text collected in pieces under
// its cap, then an atelier command's request. No input crashes it; a call it accepts has an
// object of arguments, and a body it collected never passes the cap.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "shell/ipc/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 2);
    // A small cap, so that the fuzzer's inputs reach it.
    orvanel::shell::CallBody body(4096);
    for (std::size_t at = 0; at < parts[1].size(); at += 512) {
        if (!body.add(parts[1].substr(at, 512)))
            return 0;
    }
    const std::string text = body.take();
    if (text.size() > 4096)
        std::abort();
    auto call = orvanel::shell::read_call(std::string(parts[0]), text);
    if (!call)
        return 0;
    if (!call->args.is_object())
        std::abort();
    (void)orvanel::shell::atelier_request(*call);
    (void)orvanel::to_json_text(call->args);
    return 0;
}
