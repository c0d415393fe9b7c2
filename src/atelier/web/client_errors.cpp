/*
 * Maps the HTTP client's failure kinds to the few kinds the site knows, and those to text. The
 * mapping needs to know whether the final response's head had arrived, because the same fault is
 * told differently before and after that point.
 */
#include "atelier/web/client_errors.h"

namespace orvanel::atelier {

ClientFailure failure_of(system::HttpFailureKind kind, bool body_started) {
    switch (kind) {
        case system::HttpFailureKind::setup:
            return ClientFailure::builder;
        case system::HttpFailureKind::redirects:
            return ClientFailure::redirect;
        case system::HttpFailureKind::decoding:
            // A decoding fault before the head was handed over is reported as a failed request,
            // since there is no body yet to blame.
            return body_started ? ClientFailure::decoding : ClientFailure::sending;
        case system::HttpFailureKind::transfer:
            break;
    }
    // Connection, TLS, proxy, time-out and transport failures: which one the site sees depends
    // only on whether the response had begun.
    return body_started ? ClientFailure::body : ClientFailure::sending;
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
    // Without an address the text is the kind's words alone, as for a client that could not be
    // created.
    if (url)
        words += " for url (" + std::string(*url) + ")";
    return words;
}

}  // namespace orvanel::atelier
