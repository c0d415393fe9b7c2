/*
 * Checks the argument in steps, from parsing to leftover parts, and returns the first objection
 * found, quoting the argument as typed. Each check after the parse relies on a parsed address.
 */
#include "shell/startup/development_origin.h"

#include "base/url.h"

namespace orvanel::shell {

std::expected<std::string, std::string> development_origin(std::string_view argument) {
    const std::string quoted = "\"" + std::string(argument) + "\"";
    auto url = Url::parse_with_reason(argument);
    if (!url) {
        return std::unexpected(quoted + " is not an absolute address (" + url.error() + ")");
    }
    if (url->scheme() != "http" && url->scheme() != "https") {
        return std::unexpected(quoted + " is not an http or https address");
    }
    if (!url->has_host() || url->hostname().empty()) {
        return std::unexpected(quoted + " names no host");
    }
    if (!url->username().empty() || !url->password().empty()) {
        return std::unexpected(quoted + " carries a user name or password");
    }
    // A lone "/" counts as no path. An argument ending in "/app" or "?x=1" is refused, and the
    // message offers the origin alone.
    if (url->pathname() != "/" || !url->search().empty() || !url->hash().empty()) {
        return std::unexpected(quoted +
                               " is more than an origin: give scheme, host and port only (" +
                               url->origin() + ")");
    }
    // Gives back the parsed origin, not the argument, so an optional trailing "/" is dropped.
    return url->origin();
}

std::string development_title(std::string_view product_name, std::string_view origin_text) {
    return std::string(product_name) + " (development copy of " + std::string(origin_text) + ")";
}

}  // namespace orvanel::shell
