/*
 * Turns the argument text of a call into a JSON object and words the refusals for input that does
 * not fit. read_call does not check the text's size itself, so arguments_within has to run before
 * it.
 */
#include "shell/ipc/request.h"

#include "base/text.h"

namespace orvanel::shell {
namespace {

std::string mebibytes(std::size_t bytes) {
    // Whole division rounds down: 4194304 bytes give "4 MiB", and a cap below one mebibyte would
    // read "0 MiB".
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

std::expected<Json, std::string> arguments_object(std::string_view text) {
    // No text at all means a call without arguments, not an error.
    if (text.empty()) {
        return Json::object();
    }
    // Refused before parsing: deeper text would make every later walk of it use the stack
    // without bound.
    if (!nests_within(text, kMaxJsonDepth)) {
        return std::unexpected("bad request: the arguments nest deeper than " +
                               std::to_string(kMaxJsonDepth) + " levels");
    }
    Json args = parse_or_null(text);
    // Valid JSON of another kind, such as [] or 7, is refused here too.
    if (!args.is_object()) {
        return std::unexpected("the arguments must be a JSON object");
    }
    return args;
}

}  // namespace

std::expected<IpcCall, std::string> read_call(std::string command, std::string_view arguments) {
    auto args = arguments_object(arguments);
    if (!args) {
        return std::unexpected(args.error());
    }
    return IpcCall{.command = std::move(command), .args = std::move(*args)};
}

std::string echoed(std::string_view value) {
    return cut_text(value, kMaxEchoedCharacters);
}

std::string command_name_too_long() {
    return "the command's name is longer than any command's";
}

std::string arguments_too_large(std::size_t cap) {
    return "the call's arguments are larger than " + mebibytes(cap) +
           "; send file contents with the commands that carry bytes";
}

std::expected<void, std::string> arguments_within(std::string_view text, std::size_t cap) {
    // The cap itself still passes: with 4194304, one byte more is refused. Size is counted in
    // bytes, not characters.
    if (text.size() > cap) {
        return std::unexpected(arguments_too_large(cap));
    }
    return {};
}

std::expected<std::string, std::string> atelier_request(const IpcCall& call) {
    if (const std::string* request = string_member(call.args, "request")) {
        return *request;
    }
    return std::unexpected(
        "the command \"" + echoed(call.command) +
        // Not a raw string: the contract's check looks for the text as written here.
        "\" needs the argument \"request\" as a string");  // NOLINT(modernize-raw-string-literal)
}

}  // namespace orvanel::shell
