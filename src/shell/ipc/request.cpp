#include "shell/ipc/request.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

#include "shell/owners.h"

namespace orvanel::shell {
namespace {

std::string percent_decoded(std::string_view text) {
    GCharPtr decoded(g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr));
    if (!decoded || !g_utf8_validate(decoded.get(), -1, nullptr)) {
        return {};
    }
    return decoded.get();
}

std::string mebibytes(std::size_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

std::string too_large_refusal(std::size_t cap) {
    return "the call's arguments are larger than " + mebibytes(cap) +
           "; send file contents with the commands that carry bytes";
}

// The value of `name` in a query of "name=value" pairs joined by "&", still percent-encoded.
std::string_view query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? "" : pair.substr(equals + 1);
        }
    }
    return {};
}

// Whether percent-encoded text decodes to more than `cap` bytes: each escape is three characters
// for one byte, so this is known before anything is decoded.
bool decodes_beyond(std::string_view encoded, std::size_t cap) {
    const auto escapes = static_cast<std::size_t>(std::count(encoded.begin(), encoded.end(), '%'));
    return encoded.size() > cap + 2 * escapes;
}

std::expected<Json, std::string> arguments_object(std::string_view text) {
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
    if (!args.is_object()) {
        return std::unexpected("the arguments must be a JSON object");
    }
    return args;
}

}  // namespace

std::string command_from_path(std::string_view path) {
    if (path.starts_with('/')) {
        path.remove_prefix(1);
    }
    return percent_decoded(path);
}

std::expected<IpcCall, std::string> read_call(std::string command, std::string_view json_body) {
    auto args = arguments_object(json_body);
    if (!args) {
        return std::unexpected(args.error());
    }
    return IpcCall{.command = std::move(command), .args = std::move(*args)};
}

std::expected<IpcCall, std::string> read_byte_call(std::string command, std::string_view query,
                                                   BodyReader body) {
    const std::string_view encoded = query_value(query, "args");
    if (decodes_beyond(encoded, kMaxCallBody)) {
        return std::unexpected(too_large_refusal(kMaxCallBody));
    }
    auto args = arguments_object(percent_decoded(encoded));
    if (!args) {
        return std::unexpected(args.error());
    }
    return IpcCall{
        .command = std::move(command), .args = std::move(*args), .body = std::move(body)};
}

std::string arguments_too_large(std::size_t cap) {
    return too_large_refusal(cap);
}

std::expected<void, std::string> CallBody::too_large() const {
    return std::unexpected(too_large_refusal(cap_));
}

std::expected<void, std::string> CallBody::expect(
    std::optional<std::string_view> content_length) const {
    if (!content_length) {
        return {};
    }
    std::size_t declared = 0;
    std::errc error = std::from_chars(content_length->data(),
                                      content_length->data() + content_length->size(), declared)
                          .ec;
    if (error == std::errc::result_out_of_range || (error == std::errc() && declared > cap_)) {
        return too_large();
    }
    return {};  // an unreadable length is left to the count of what arrives
}

std::expected<void, std::string> CallBody::add(std::string_view piece) {
    if (piece.size() > cap_ - text_.size()) {
        text_.clear();
        return too_large();
    }
    text_.append(piece);
    return {};
}

std::expected<std::string, std::string> atelier_request(const IpcCall& call) {
    if (const std::string* request = string_member(call.args, "request")) {
        return *request;
    }
    return std::unexpected("the command \"" + call.command +
                           "\" needs the argument \"request\" as a string");
}

}  // namespace orvanel::shell
