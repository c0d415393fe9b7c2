/*
 * Sorts libcurl's failure codes into the few kinds the site knows and puts each kind into words.
 * failure_of picks the kind, and client_error turns it, or one the caller chose itself, into the
 * text.
 */
#include "atelier/client_errors.h"

namespace orvanel::atelier {

ClientFailure failure_of(CURLcode code, bool body_started) {
    switch (code) {
        case CURLE_FAILED_INIT:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return ClientFailure::builder;
        case CURLE_TOO_MANY_REDIRECTS:
            return ClientFailure::redirect;
        // Once the body has begun this is a decoding failure; before that it counts as sending,
        // like the other early failures.
        case CURLE_BAD_CONTENT_ENCODING:
            return body_started ? ClientFailure::decoding : ClientFailure::sending;
        default:
            // Connection, TLS, proxy, time-out and transport failures: which one the site sees
            // depends only on whether the response had begun.
            return body_started ? ClientFailure::body : ClientFailure::sending;
    }
}

std::string client_error(ClientFailure kind, std::optional<std::string_view> url) {
    std::string words;
    switch (kind) {
        case ClientFailure::builder:
            words = "builder error";
            break;
        case ClientFailure::sending:
            words = "error sending request";
            break;
        case ClientFailure::redirect:
            words = "error following redirect";
            break;
        case ClientFailure::body:
            words = "request or response body error";
            break;
        case ClientFailure::decoding:
            words = "error decoding response body";
            break;
    }
    // Only a missing address leaves the suffix out: an empty one still gives "builder error for
    // url ()".
    if (url)
        words += " for url (" + std::string(*url) + ")";
    return words;
}

}  // namespace orvanel::atelier
