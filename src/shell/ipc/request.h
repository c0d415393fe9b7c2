// Reading a call's arguments from what the page sent: a JSON object of bounded size (file
// contents travel apart, for the command to stream). No GUI header.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// The largest JSON text of a call's arguments. File contents travel outside this cap, apart from
// the arguments of the commands that carry them.
inline constexpr std::size_t kMaxArguments = 4 * 1024 * 1024;

// The call, or the message the page's promise rejects with when the arguments are not a JSON
// object or nest deeper than kMaxJsonDepth.
std::expected<IpcCall, std::string> read_call(std::string command, std::string_view arguments);

// Ok when the arguments' JSON text is at most `cap` bytes, so that nothing larger is parsed.
std::expected<void, std::string> arguments_within(std::string_view text,
                                                  std::size_t cap = kMaxArguments);

// The most characters of a name or value from the page that a refusal repeats: a page may send
// megabytes as a command's name or a path, and an answer repeating it would double them.
inline constexpr std::size_t kMaxEchoedCharacters = 300;

// What a refusal repeats of `value`: its first kMaxEchoedCharacters characters.
std::string echoed(std::string_view value);

// The refusal of a command name longer than every command's; refused before anything else is
// read, by the bridge and again by the program.
std::string command_name_too_long();

// The refusal of arguments longer than `cap` bytes.
std::string arguments_too_large(std::size_t cap);

// The `request` argument of an atelier command, which must be a string.
std::expected<std::string, std::string> atelier_request(const IpcCall& call);

}  // namespace orvanel::shell
