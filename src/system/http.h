// The program's one HTTP client: GET requests for the atelier's downloads and for the updater.
// The library under it (libcurl on Linux, WinHTTP on Windows) is set up once for the whole
// process, by whichever thread asks first; each system's file sorts its library's own errors
// into the kinds below.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::system {

// How an exchange failed, in the client's own terms; each caller words it for its own readers.
enum class HttpFailureKind {
    setup,      // the client or the request could not be set up; nothing was sent
    transfer,   // connection, TLS, proxy, time-out, a reply that is not HTTP, a body broken off
    redirects,  // more redirects than the client may follow
    decoding,   // the body's content encoding could not be undone
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::setup;
    std::string message;  // the client's own words for it
};

// What stays the same for every request of one client.
struct HttpClientSettings {
    std::string user_agent{};
    std::string protocols = "http,https";  // the schemes the client may fetch
    // Redirects the client follows itself, and the schemes they may lead to; with 0 every
    // redirect is handed to the caller as an answer.
    int follow_redirects = 0;
    std::string redirect_protocols = "https";
    std::chrono::milliseconds connect_timeout{0};  // 0: the library's default
    // A transfer that moves less than one byte a second for this long fails; 0: never.
    std::chrono::seconds stall_limit{0};
    bool decode_content = true;      // undo a Content-Encoding the server applied
    std::size_t receive_buffer = 0;  // bytes read from the socket at once; 0: the default
    // Trust this certificate authority alone (tests); empty: the system's. Windows has no such
    // setting (WinHTTP trusts the system's store only): a client with one fails with `setup`.
    std::string ca_file{};
};

// One GET. Each callback may end the exchange by answering false; an exception thrown in one
// is held while the library unwinds and rethrown from get().
struct HttpRequest {
    std::string url{};
    // The proxy: a URL, or "" for a direct connection; nothing lets the library read the
    // environment's proxy variables itself. Without one, Windows uses the user's proxy settings
    // (Internet Settings, automatic detection, a configuration script).
    std::optional<std::string> proxy{};
    // Hosts reached directly, comma-separated ("example.com" covers its sub-domains too, "*"
    // every host), used with `proxy`.
    std::string hosts_without_proxy{};
    // Every line of every header block (interim and redirect answers too), line end included.
    std::function<bool(std::string_view line)> on_header_line{};
    // The body as it arrives, in pieces of any size.
    std::function<bool(std::string_view data)> on_body{};
    // About once a second, even while nothing arrives.
    std::function<bool()> on_tick{};
};

struct HttpResponse {
    long status = 0;  // of the last answer received
};

// One client; its connections are reused by the requests made through it. Not for use by two
// threads at once.
class HttpClient {
  public:
    static std::expected<HttpClient, HttpFailure> create(const HttpClientSettings& settings);

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // A failure whose cause was a callback answering false is still reported (as `transfer`
    // with the library's words); the caller knows its own reason better.
    std::expected<HttpResponse, HttpFailure> get(const HttpRequest& request);

  private:
    struct State;
    explicit HttpClient(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace orvanel::system
