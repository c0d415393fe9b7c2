// A plain HTTP GET on libcurl whose body streams to the caller piece by piece.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvanel::atelier {

// Largest piece of body handed over at once.
inline constexpr std::size_t kBodyPieceSize = 8192;

// The head of the final (2xx) response.
struct ResponseHead {
    int status = 0;
    std::optional<std::string> content_type;       // first Content-Type value, blanks trimmed
    std::optional<std::uint64_t> declared_length;  // an exact length, as from Content-Length
};

// An error returned by either callback ends the transfer with that error.
struct BodyReceiver {
    std::function<std::expected<void, std::string>(const ResponseHead&)> on_head;
    std::function<std::expected<void, std::string>(std::string_view piece)> on_piece;
};

// GETs `url` with the user agent "Orvanel/<version>", following at most 5 redirects, asking
// for no compressed transfer, through the proxy the environment names (on Windows, where it
// names none, the user's proxy settings: request_proxy in proxy.h). `wait` bounds the wait
// for each response and each wait for more body data; a transfer that keeps receiving has no
// time limit. A final status outside 2xx fails with "http " and the code; the client's own
// failures come as its error words (client_errors.h).
std::expected<void, std::string> http_get(const Url& url, std::chrono::milliseconds wait,
                                          const BodyReceiver& receiver);

}  // namespace orvanel::atelier
