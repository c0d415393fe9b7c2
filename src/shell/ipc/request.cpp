#include "shell/ipc/request.h"

#include <glib.h>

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

// The value of `name` in a query of "name=value" pairs joined by "&".
std::string query_value(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
        std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            return equals == std::string_view::npos ? "" : percent_decoded(pair.substr(equals + 1));
        }
    }
    return {};
}

std::expected<Json, std::string> arguments_object(std::string_view text) {
    if (text.empty()) {
        return Json::object();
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

std::expected<IpcCall, std::string> read_call(std::string command, bool carries_bytes,
                                              std::string_view query, std::string body) {
    auto args = arguments_object(carries_bytes ? query_value(query, "args") : body);
    if (!args) {
        return std::unexpected(args.error());
    }
    IpcCall call{std::move(command), std::move(*args), {}};
    if (carries_bytes) {
        call.data = std::move(body);
    }
    return call;
}

std::expected<std::string, std::string> atelier_request(const IpcCall& call) {
    if (const std::string* request = string_member(call.args, "request")) {
        return *request;
    }
    return std::unexpected("the command \"" + call.command +
                           "\" needs the argument \"request\" as a string");
}

}  // namespace orvanel::shell
