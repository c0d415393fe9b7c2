// The IPC request reader: a command name and the arguments' JSON text under its cap, then an
// atelier command's request. No input crashes it; a call it accepts has an object of arguments
// no longer than the cap.
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "shell/ipc/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 2);
    // A small cap, so that the fuzzer's inputs reach it.
    const std::string_view text = parts[1];
    if (!orvanel::shell::arguments_within(text, 4096))
        return 0;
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
