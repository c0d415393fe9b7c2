/*
 * Streams the body of a GET to the caller's two callbacks and follows redirects itself, one
 * request for each hop. http_get makes one client and loops over exchange_once; the Exchange of
 * that request collects the header lines, decides at the blank line whether to go on, and then
 * passes the body along. A callback can end the transfer only by returning false, so the reason is
 * first left in `redirect` or `stopped`, and exchange_once reads those before the client's own
 * result.
 */
#include "atelier/web/http_get.h"

#include <algorithm>

#include "atelier/web/client_errors.h"
#include "atelier/web/proxy.h"
#include "base/version.h"
#include "system/http.h"

namespace orvanel::atelier {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 5;
// libcurl's socket buffer. The body still reaches the file in pieces of kBodyPieceSize; reading
// the socket 8 KiB at a time cost about a tenth of the throughput on loopback.
constexpr std::size_t kReceiveBufferSize = 65536;
constexpr char kUserAgent[] = "Orvanel/" OV_VERSION;

// Folds ASCII letters only, whatever the locale; header names may come in any case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "HTTP/1.1 200 OK" or "HTTP/2 200" -> 200; 0 when the line has no code.
int status_of(std::string_view status_line) {
    const std::size_t space = status_line.find(' ');
    // Three characters must follow the space: "HTTP/2 200" has its space at 6 and a size of 10,
    // which just passes.
    if (space == std::string_view::npos || status_line.size() < space + 4)
        return 0;
    int status = 0;
    for (char c : status_line.substr(space + 1, 3)) {
        if (c < '0' || c > '9')
            return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// Takes digits and nothing else, so "-1" or "12, 12" counts as no length at all.
std::optional<std::uint64_t> exact_length(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, as the product could wrap to a small length. After
        // 1844674407370955161 a digit 5 still gives exactly UINT64_MAX, while a 6 is over the
        // limit.
        if (length > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;  // absurdly long: too large
        length = length * 10 + digit;
    }
    return length;
}

// The other 3xx codes, such as 304, are not followed and end in end_block as "http 304".
bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its response, filled in by the client's callbacks.
struct Exchange {
    Exchange(std::chrono::milliseconds wait_, const BodyReceiver& receiver_)
        : wait(wait_), receiver(receiver_) {}

    std::chrono::milliseconds wait;
    // Held by reference, so the caller's receiver must outlive the exchange.
    const BodyReceiver& receiver;
    // Starts at construction, so the wait for the first response includes the time spent
    // connecting.
    Clock::time_point last_activity = Clock::now();

    // The header block being read.
    int status = 0;
    std::optional<std::string> content_type;
    std::optional<std::string> content_length;
    std::optional<std::string> location;
    bool chunked = false;

    bool body_started = false;            // the final response's head has been handed over
    std::optional<std::string> redirect;  // Location of a redirect to follow
    std::optional<std::string> stopped;   // why a callback ended the transfer

    // One request can bring several header blocks. Clearing the fields here keeps those of an
    // interim answer out of the final head.
    void start_block(std::string_view status_line) {
        status = status_of(status_line);
        content_type.reset();
        content_length.reset();
        location.reset();
        chunked = false;
    }

    // The first value of a repeated field stays, and a line without a colon is ignored.
    void note_field(std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = line.substr(0, colon);
        const std::string value(trim_blanks(line.substr(colon + 1)));
        if (equals_ignoring_case(name, "content-type") && !content_type)
            content_type = value;
        if (equals_ignoring_case(name, "content-length") && !content_length)
            content_length = value;
        if (equals_ignoring_case(name, "location") && !location)
            location = value;
        if (equals_ignoring_case(name, "transfer-encoding") &&
            value.find("chunked") != std::string::npos)
            chunked = true;
    }

    // Decides at the end of a header block whether the transfer goes on.
    bool end_block() {
        // The head counts as activity, so the wait for the first piece of body starts anew here.
        last_activity = Clock::now();
        if (status >= 100 && status < 200)
            return true;  // an interim answer; the real one follows
        // A redirect without a Location has nowhere to go and falls through to the status check,
        // ending as "http 302", for example.
        if (is_followed_redirect(status) && location) {
            redirect = location;
            return false;
        }
        if (status < 200 || status > 299) {
            stopped = "http " + std::to_string(status);
            return false;
        }
        body_started = true;
        ResponseHead head;
        head.status = status;
        head.content_type = content_type;
        // A chunked body is framed by its chunks, so a Content-Length beside it is not passed on
        // as the size.
        if (!chunked && content_length)
            head.declared_length = exact_length(*content_length);
        return accepted(receiver.on_head(head));
    }

    // Turns a receiver's answer into the go-on flag the client expects, keeping the error text for
    // exchange_once.
    bool accepted(const std::expected<void, std::string>& outcome) {
        if (outcome)
            return true;
        stopped = outcome.error();
        return false;
    }

    bool on_header_line(std::string_view line) {
        if (body_started)
            return true;  // trailers of a chunked body
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            start_block(line);
            return true;
        }
        if (!line.empty()) {
            note_field(line);
            return true;
        }
        // Only the line ending was on this line, which marks the end of the block.
        return end_block();
    }

    bool on_body(std::string_view data) {
        // Data that comes before the final head is dropped and does not count as activity.
        if (!body_started)
            return true;
        last_activity = Clock::now();
        // 20000 bytes go out as pieces of 8192, 8192 and 3616. The first refusal ends the
        // transfer, and the remaining pieces are not handed over.
        for (std::size_t offset = 0; offset < data.size(); offset += kBodyPieceSize) {
            if (!accepted(receiver.on_piece(data.substr(offset, kBodyPieceSize))))
                return false;
        }
        return true;
    }

    // Called about once a second even while nothing arrives: the only place the waits are timed.
    bool on_tick() const { return Clock::now() - last_activity <= wait; }
};

system::HttpClientSettings client_settings(std::chrono::milliseconds wait) {
    return {
        .user_agent = kUserAgent,
        .protocols = "http,https",
        .follow_redirects = 0,  // followed here, with the browser's URL rules
        .connect_timeout = wait,
        .decode_content = false,
        .receive_buffer = kReceiveBufferSize,
    };
}

// One request. Gives the Location to follow, or nothing when the body has been received.
std::expected<std::optional<std::string>, std::string> exchange_once(system::HttpClient& client,
                                                                     const Url& url,
                                                                     std::chrono::milliseconds wait,
                                                                     const BodyReceiver& receiver) {
    // The callbacks below capture this object by reference; it lives until the request has ended
    // and its fields have been read.
    Exchange exchange(wait, receiver);
    system::HttpRequest request{
        .url = url.href(),
        .proxy = request_proxy(url.scheme()),
        .hosts_without_proxy = hosts_without_proxy(),
        .on_header_line = [&](std::string_view line) { return exchange.on_header_line(line); },
        .on_body = [&](std::string_view data) { return exchange.on_body(data); },
        .on_tick = [&] { return exchange.on_tick(); },
    };
    const auto answered = client.get(request);
    // These two checks come before `answered`, because a transfer ended by our own callback is no
    // client failure: a redirect would otherwise be reported as an error. end_block sets one or
    // the other, never both.
    if (exchange.stopped)
        return std::unexpected(*exchange.stopped);
    if (exchange.redirect)
        return exchange.redirect;
    if (!answered) {
        return std::unexpected(
            client_error(failure_of(answered.error().kind, exchange.body_started), url.href()));
    }
    // The client was content, yet no final head arrived, so the receiver was never called and
    // success would be wrong.
    if (!exchange.body_started)
        return std::unexpected(client_error(ClientFailure::sending, url.href()));
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> http_get(const Url& url, std::chrono::milliseconds wait,
                                          const BodyReceiver& receiver) {
    auto client = system::HttpClient::create(client_settings(wait));
    if (!client)
        return std::unexpected(client_error(ClientFailure::builder, std::nullopt));
    // Changes with each hop, as both a relative Location and the error words refer to the URL last
    // asked.
    Url current = url;
    for (int followed = 0;; ++followed) {
        auto step = exchange_once(*client, current, wait, receiver);
        if (!step)
            return std::unexpected(step.error());
        if (!*step)
            return {};
        // A relative Location such as "/b" is resolved against the URL that sent it.
        auto next = current.join(**step);
        // `followed` counts the redirects already taken, so the sixth one fails, after six
        // requests. The scheme is checked on each hop, as a Location may name something other than
        // the web. The error names the URL that redirected, not its target.
        if (followed == kMaxRedirects || !next ||
            (next->scheme() != "http" && next->scheme() != "https"))
            return std::unexpected(client_error(ClientFailure::redirect, current.href()));
        current = std::move(*next);
    }
}

}  // namespace orvanel::atelier
