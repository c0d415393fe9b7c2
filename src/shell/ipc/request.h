// Reading a call from the request the page sent: the command from the path, the arguments from
// the body (a JSON object of bounded size), or, for the commands that carry file contents, the
// arguments from the query while the raw bytes stay in the body for the command to stream. No
// GUI header.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/ipc/types.h"

namespace orvanel::shell {

// The address the pages call: "ipc://localhost/<command, percent-encoded>".
inline constexpr std::string_view kIpcScheme = "ipc";

// The largest JSON body a call may send. File contents travel outside this cap, as the raw body
// of the commands that carry bytes.
inline constexpr std::size_t kMaxCallBody = 4 * 1024 * 1024;

// The command a request names: its path without the leading "/", percent-decoded. Empty when
// the path is not valid percent-encoded UTF-8.
std::string command_from_path(std::string_view path);

// The call, or the message the page's promise rejects with when the arguments are not a JSON
// object or nest deeper than kMaxJsonDepth. `query` is the request's query without "?". A call
// that carries bytes takes its arguments from the query and `body` as the reader of its raw
// bytes; any other takes its arguments from `json_body`.
std::expected<IpcCall, std::string> read_call(std::string command, std::string_view json_body);
std::expected<IpcCall, std::string> read_byte_call(std::string command, std::string_view query,
                                                   BodyReader body);

// Collects a call's JSON body as it arrives, and refuses it as soon as it grows past the cap,
// so nothing beyond the cap is ever read or held.
class CallBody {
  public:
    explicit CallBody(std::size_t cap = kMaxCallBody) : cap_(cap) {}

    // Refuses a body whose declared length (the Content-Length header) is already too large.
    std::expected<void, std::string> expect(std::optional<std::string_view> content_length) const;
    // Adds the next piece; refused once the body would pass the cap.
    std::expected<void, std::string> add(std::string_view piece);
    std::string take() { return std::move(text_); }

  private:
    std::expected<void, std::string> too_large() const;

    std::size_t cap_;
    std::string text_;
};

// The refusal of arguments longer than `cap` bytes.
std::string arguments_too_large(std::size_t cap);

// The `request` argument of an atelier command, which must be a string.
std::expected<std::string, std::string> atelier_request(const IpcCall& call);

}  // namespace orvanel::shell
