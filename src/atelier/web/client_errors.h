// The HTTP client's failures in the words the site sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/http.h"

namespace orvanel::atelier {

enum class ClientFailure {
    builder,   // the client or the request could not be set up
    sending,   // no connection, TLS failure, no response in time
    redirect,  // too many redirects, or a redirect that cannot be followed
    body,      // the body broke off or stalled
    decoding,  // the body could not be decoded
};

// The site's kind of a client failure; `body_started` tells whether the final response's head
// had arrived when it happened.
ClientFailure failure_of(system::HttpFailureKind kind, bool body_started);

// The error words: the kind's text, then " for url (" `url` ")" when the address is known.
std::string client_error(ClientFailure kind, std::optional<std::string_view> url);

}  // namespace orvanel::atelier
