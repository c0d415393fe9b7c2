// Reading a call from the request the page sent: the command from the path, the arguments from
// the body (a JSON object), or, for the commands that carry file contents, the arguments from
// the query and the raw bytes from the body. No GUI header.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// The address the pages call: "ipc://localhost/<command, percent-encoded>".
inline constexpr std::string_view kIpcScheme = "ipc";

// The command a request names: its path without the leading "/", percent-decoded. Empty when
// the path is not valid percent-encoded UTF-8.
std::string command_from_path(std::string_view path);

// The call, or the message the page's promise rejects with when the arguments are not a JSON
// object. `query` is the request's query without "?".
std::expected<IpcCall, std::string> read_call(std::string command, bool carries_bytes,
                                              std::string_view query, std::string body);

// The `request` argument of an atelier command, which must be a string.
std::expected<std::string, std::string> atelier_request(const IpcCall& call);

}  // namespace orvanel::shell
