/*
 * Fetches an http or https address with libcurl and passes the body to the caller piece by piece.
 * http_get makes one handle, sets the shared options with configure, then runs exchange_once for
 * each hop until a body has arrived or a hop fails. Each hop has its own Exchange, which the
 * header, body and progress callbacks use while curl_easy_perform runs. The header and body
 * callbacks leave their reason for stopping in the Exchange, so exchange_once reads it before
 * libcurl's own code.
 */
#include "atelier/http_get.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>

#include "atelier/client_errors.h"
#include "atelier/proxy.h"

namespace orvanel::atelier {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 5;
// libcurl's socket buffer. The body still reaches the file in pieces of kBodyPieceSize; reading
// the socket 8 KiB at a time cost about a tenth of the throughput on loopback.
constexpr long kReceiveBufferSize = 65536;
constexpr char kUserAgent[] = "Orvanel/" OV_VERSION;

struct HandleDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using Handle = std::unique_ptr<CURL, HandleDeleter>;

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
    // Three characters must follow the space: in "HTTP/2 200" the space is at 6 and the size is
    // 10, which is just enough.
    const std::size_t space = status_line.find(' ');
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

std::optional<std::uint64_t> exact_length(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, as length * 10 + digit could wrap. For 18446744073709551616
        // the last step has length 1844674407370955161 and digit 6; the limit is then
        // 1844674407370955160, so the largest value is returned.
        if (length > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;  // absurdly long: too large
        length = length * 10 + digit;
    }
    return length;
}

bool is_followed_redirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request and its response. The libcurl callbacks fill it in; none lets an exception
// through, a thrown one is kept and rethrown once libcurl has returned.
struct Exchange {
    Exchange(std::chrono::milliseconds wait_, const BodyReceiver& receiver_)
        : wait(wait_), receiver(receiver_) {}

    std::chrono::milliseconds wait;
    const BodyReceiver& receiver;
    // Starts at construction, so the wait for the first response head counts too; end_block and
    // on_body renew it.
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
    std::exception_ptr exception;

    // Forgets the previous block's fields. A 1xx answer and the real one arrive as separate blocks
    // of one transfer, and a field of the first must not pass for one of the second.
    void start_block(std::string_view status_line) {
        status = status_of(status_line);
        content_type.reset();
        content_length.reset();
        location.reset();
        chunked = false;
    }

    // The first of repeated fields wins, and a line without a colon is ignored. Values are copied
    // because libcurl's buffer is valid only during the callback.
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
        last_activity = Clock::now();
        if (status >= 100 && status < 200)
            return true;  // an interim answer; the real one follows
        // A redirect status without a Location falls through to the next test and stops as, for
        // example, "http 302".
        if (is_followed_redirect(status) && location) {
            redirect = location;
            return false;
        }
        if (status < 200 || status > 299) {
            stopped = "http " + std::to_string(status);
            return false;
        }
        // Set before on_head runs, so it stays true even if the receiver refuses the head. Later
        // failures then count as body failures.
        body_started = true;
        ResponseHead head;
        head.status = status;
        head.content_type = content_type;
        // A chunked body marks its own end, so a Content-Length beside it is not reported.
        if (!chunked && content_length)
            head.declared_length = exact_length(*content_length);
        return accepted(receiver.on_head(head));
    }

    bool accepted(const std::expected<void, std::string>& outcome) {
        if (outcome)
            return true;
        stopped = outcome.error();
        return false;
    }
};

// libcurl calls this once per header line, line end included; a line that is empty once stripped
// closes the block. Returning anything but length makes libcurl give up the transfer, which is how
// a redirect or a refusal stops before the body.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (exchange.body_started)
        return length;  // trailers of a chunked body
    try {
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            exchange.start_block(line);
        } else if (!line.empty()) {
            exchange.note_field(line);
        } else if (!exchange.end_block()) {
            return 0;
        }
        return length;
    } catch (...) {
        exchange.exception = std::current_exception();
        return 0;
    }
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& exchange = *static_cast<Exchange*>(user);
    const std::size_t length = size * count;
    if (!exchange.body_started)
        return length;
    exchange.last_activity = Clock::now();
    try {
        // Cuts what libcurl delivers into pieces of at most kBodyPieceSize, the last one holding
        // the remainder. After a refused piece no further one is handed over.
        for (std::size_t offset = 0; offset < length; offset += kBodyPieceSize) {
            const std::string_view piece(data + offset, std::min(kBodyPieceSize, length - offset));
            if (!exchange.accepted(exchange.receiver.on_piece(piece)))
                return 0;
        }
        return length;
    } catch (...) {
        exchange.exception = std::current_exception();
        return 0;
    }
}

// Called about once a second even while nothing arrives: the only place the waits are timed.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    const auto& exchange = *static_cast<const Exchange*>(user);
    // Times silence, not the whole transfer, so a long download goes on while bytes keep coming. A
    // non-zero return makes libcurl fail, which failure_of sorts as sending or body.
    return Clock::now() - exchange.last_activity > exchange.wait ? 1 : 0;
}

Handle new_handle() {
    // The static makes the global set-up run once, even when several threads arrive together. If
    // it fails, later calls get an empty handle too, and http_get reports a builder error.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return Handle(ready ? curl_easy_init() : nullptr);
}

// The settings every request of a download shares; false when libcurl refuses one.
bool configure(CURL* handle, std::chrono::milliseconds wait) {
    bool ok = true;
    // After one refusal ok stays false and the later options are not tried. curl_easy_setopt is
    // variadic, so numbers must be passed as long, hence the L suffixes.
    const auto set = [&](CURLoption option, auto value) {
        ok = ok && curl_easy_setopt(handle, option, value) == CURLE_OK;
    };
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_USERAGENT, kUserAgent);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_FOLLOWLOCATION, 0L);  // followed here, with the browser's URL rules
    set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    set(CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(wait.count()));
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    set(CURLOPT_NOPROGRESS, 0L);
    return ok;
}

// Must run before each transfer: on a later hop the handle still points to the previous Exchange,
// which is gone. libcurl copies the string options, so the local strings may end with this
// function.
bool aim(CURL* handle, const Url& url, Exchange& exchange) {
    const std::string href = url.href();
    const std::string proxy = proxy_for(url.scheme());
    const std::string direct = hosts_without_proxy();
    return curl_easy_setopt(handle, CURLOPT_URL, href.c_str()) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_NOPROXY, direct.c_str()) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange) == CURLE_OK;
}

// One request. Gives the Location to follow, or nothing when the body has been received.
std::expected<std::optional<std::string>, std::string> exchange_once(CURL* handle, const Url& url,
                                                                     std::chrono::milliseconds wait,
                                                                     const BodyReceiver& receiver) {
    Exchange exchange(wait, receiver);
    if (!aim(handle, url, exchange))
        return std::unexpected(client_error(ClientFailure::builder, url.href()));
    const CURLcode code = curl_easy_perform(handle);
    // The order of these tests matters. A callback that stops the transfer makes curl_easy_perform
    // fail as well, so testing code first would turn a redirect, an "http 404" or the receiver's
    // own words into a general client error.
    if (exchange.exception)
        std::rethrow_exception(exchange.exception);
    if (exchange.stopped)
        return std::unexpected(*exchange.stopped);
    if (exchange.redirect)
        return exchange.redirect;
    if (code != CURLE_OK)
        return std::unexpected(client_error(failure_of(code, exchange.body_started), url.href()));
    // Success without a final head must not pass for an empty body.
    if (!exchange.body_started)
        return std::unexpected(client_error(ClientFailure::sending, url.href()));
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> http_get(const Url& url, std::chrono::milliseconds wait,
                                          const BodyReceiver& receiver) {
    const Handle handle = new_handle();
    if (!handle || !configure(handle.get(), wait))
        return std::unexpected(client_error(ClientFailure::builder, std::nullopt));
    Url current = url;
    // followed counts the redirects already taken: with a limit of 5, at most six requests are
    // made, and a redirect in the sixth answer is an error.
    for (int followed = 0;; ++followed) {
        auto step = exchange_once(handle.get(), current, wait, receiver);
        if (!step)
            return std::unexpected(step.error());
        if (!*step)
            return {};
        // Location may be relative, so it is resolved against the address that sent it, not the
        // first one. The error names that address too, as next may hold nothing.
        auto next = current.join(**step);
        if (followed == kMaxRedirects || !next ||
            (next->scheme() != "http" && next->scheme() != "https"))
            return std::unexpected(client_error(ClientFailure::redirect, current.href()));
        current = std::move(*next);
    }
}

}  // namespace orvanel::atelier
