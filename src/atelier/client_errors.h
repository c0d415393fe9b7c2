// The HTTP client's failures in the words the site sees.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvanel::atelier {

enum class ClientFailure {
    builder,   // the client or the request could not be set up
    sending,   // no connection, TLS failure, no response in time
    redirect,  // too many redirects, or a redirect that cannot be followed
    body,      // the body broke off or stalled
    decoding,  // the body could not be decoded
};

// The kind of a libcurl failure; `body_started` tells whether the final response's head had
// arrived when it happened. Every libcurl code is sorted here and nowhere else.
ClientFailure failure_of(CURLcode code, bool body_started);

// The error words: the kind's text, then " for url (" `url` ")" when the address is known.
std::string client_error(ClientFailure kind, std::optional<std::string_view> url);

}  // namespace orvanel::atelier
