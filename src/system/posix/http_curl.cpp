// The HTTP client on libcurl.
#include <curl/curl.h>

#include <exception>

#include "system/owner.h"
#include "system/posix/http_curl.h"
#include "system/shared_library.h"

namespace orvanel::system {
namespace {

// The libcurl the program was built with; loaded by the first client, as only the jobs that
// download use it, and it would make every start load it with the dozen libraries behind it.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The functions of libcurl this client calls.
struct Curl {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    std::string problem;  // why the library could not be loaded; empty when it was
};

template <typename Function>
bool bind(const SharedLibrary& library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(library.symbol(name));
    return function != nullptr;
}

Curl load_curl() {
    Curl loaded;
    const auto library = SharedLibrary::load(kCurlLibrary);
    if (!library) {
        loaded.problem = library.error();
        return loaded;
    }
    const bool complete = bind(*library, "curl_global_init", loaded.global_init) &&
                          bind(*library, "curl_easy_init", loaded.easy_init) &&
                          bind(*library, "curl_easy_setopt", loaded.easy_setopt) &&
                          bind(*library, "curl_easy_perform", loaded.easy_perform) &&
                          bind(*library, "curl_easy_getinfo", loaded.easy_getinfo) &&
                          bind(*library, "curl_easy_strerror", loaded.easy_strerror) &&
                          bind(*library, "curl_easy_cleanup", loaded.easy_cleanup);
    if (!complete)
        loaded.problem = std::string(kCurlLibrary) + " lacks a function of libcurl's";
    return loaded;
}

// Loaded once, whichever thread comes first. A handle exists only where the library loaded.
const Curl& curl() {
    static const Curl library = load_curl();
    return library;
}

void clean_up(CURL* handle) {
    curl().easy_cleanup(handle);
}

using Handle = Owner<CURL, clean_up>;

// libcurl's global set-up is not thread-safe itself; a function-local static runs it exactly
// once, whichever thread comes first, before any handle exists.
CURLcode global_setup() {
    static const CURLcode result = curl().global_init(CURL_GLOBAL_DEFAULT);
    return result;
}

// One request under way. The callbacks below reach it through libcurl's user pointer; none lets
// an exception through, a thrown one is kept and rethrown once libcurl has returned.
struct Transfer {
    const HttpRequest& request;
    std::exception_ptr exception;

    template <typename Call>
    bool guarded(Call&& call) noexcept {
        try {
            return call();
        } catch (...) {
            exception = std::current_exception();
            return false;
        }
    }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.request.on_header_line)
        return length;
    const bool go_on = transfer.guarded(
        [&] { return transfer.request.on_header_line(std::string_view(data, length)); });
    return go_on ? length : 0;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (!transfer.request.on_body)
        return length;
    const bool go_on =
        transfer.guarded([&] { return transfer.request.on_body(std::string_view(data, length)); });
    return go_on ? length : 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    return transfer.guarded([&] { return transfer.request.on_tick(); }) ? 0 : 1;
}

HttpFailure failure(CURLcode code, bool request_sent, const char* words) {
    return {curl_failure_kind(code, request_sent), words != nullptr && *words != '\0'
                                                       ? std::string(words)
                                                       : std::string(curl().easy_strerror(code))};
}

// Applies the settings every request of a client shares; the first refused option's code.
CURLcode configure(CURL* handle, const HttpClientSettings& settings, char* error_words) {
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl().easy_setopt(handle, option, value);
    };
    set(CURLOPT_ERRORBUFFER, error_words);
    set(CURLOPT_NOSIGNAL, 1L);  // worker threads: no alarm signals for name look-ups
    set(CURLOPT_HTTPGET, 1L);
    set(CURLOPT_USERAGENT, settings.user_agent.c_str());
    set(CURLOPT_PROTOCOLS_STR, settings.protocols.c_str());
    set(CURLOPT_FOLLOWLOCATION, settings.follow_redirects > 0 ? 1L : 0L);
    if (settings.follow_redirects > 0) {
        set(CURLOPT_MAXREDIRS, static_cast<long>(settings.follow_redirects));
        set(CURLOPT_REDIR_PROTOCOLS_STR, settings.redirect_protocols.c_str());
    }
    if (!settings.decode_content)
        set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
    if (settings.receive_buffer > 0)
        set(CURLOPT_BUFFERSIZE, static_cast<long>(settings.receive_buffer));
    if (settings.connect_timeout.count() > 0)
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout.count()));
    if (settings.stall_limit.count() > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stall_limit.count()));
    }
    if (!settings.ca_file.empty()) {
        set(CURLOPT_CAINFO, settings.ca_file.c_str());
        set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    }
    // A proxy tunnel's own answer is not the server's: callers see the server's headers only.
    set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    set(CURLOPT_HEADERFUNCTION, &on_header);
    set(CURLOPT_WRITEFUNCTION, &on_body);
    set(CURLOPT_XFERINFOFUNCTION, &on_progress);
    return code;
}

// Aims the handle at one request; the first refused option's code.
CURLcode aim(CURL* handle, const HttpRequest& request, Transfer& transfer) {
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl().easy_setopt(handle, option, value);
    };
    set(CURLOPT_URL, request.url.c_str());
    // libcurl keeps a proxy set on the handle: each request says its own, or clears it.
    set(CURLOPT_PROXY, request.proxy ? request.proxy->c_str() : static_cast<const char*>(nullptr));
    set(CURLOPT_NOPROXY,
        request.proxy ? request.hosts_without_proxy.c_str() : static_cast<const char*>(nullptr));
    set(CURLOPT_HEADERDATA, &transfer);
    set(CURLOPT_WRITEDATA, &transfer);
    set(CURLOPT_XFERINFODATA, &transfer);
    set(CURLOPT_NOPROGRESS, request.on_tick ? 0L : 1L);
    return code;
}

}  // namespace

HttpFailureKind curl_failure_kind(CURLcode code, bool request_sent) {
    switch (code) {
        case CURLE_FAILED_INIT:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_BAD_FUNCTION_ARGUMENT:
            return request_sent ? HttpFailureKind::transfer : HttpFailureKind::setup;
        case CURLE_TOO_MANY_REDIRECTS:
            return HttpFailureKind::redirects;
        case CURLE_BAD_CONTENT_ENCODING:
            return HttpFailureKind::decoding;
        default:
            return HttpFailureKind::transfer;
    }
}

struct HttpClient::State {
    Handle handle;
    char error_words[CURL_ERROR_SIZE] = "";
};

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, HttpFailure> HttpClient::create(const HttpClientSettings& settings) {
    if (const std::string& problem = curl().problem; !problem.empty())
        return std::unexpected(HttpFailure{HttpFailureKind::setup,
                                           "the HTTP client could not be started: " + problem});
    if (const CURLcode setup = global_setup(); setup != CURLE_OK)
        return std::unexpected(failure(setup, false, nullptr));
    auto state = std::make_unique<State>();
    state->handle.reset(curl().easy_init());
    if (!state->handle)
        return std::unexpected(
            HttpFailure{HttpFailureKind::setup, "the HTTP client could not be started"});
    if (const CURLcode code = configure(state->handle.get(), settings, state->error_words);
        code != CURLE_OK)
        return std::unexpected(failure(code, false, nullptr));
    return HttpClient(std::move(state));
}

std::expected<HttpResponse, HttpFailure> HttpClient::get(const HttpRequest& request) {
    CURL* handle = state_->handle.get();
    Transfer transfer{request, nullptr};
    if (const CURLcode code = aim(handle, request, transfer); code != CURLE_OK)
        return std::unexpected(failure(code, false, nullptr));
    state_->error_words[0] = '\0';
    const CURLcode code = curl().easy_perform(handle);
    if (transfer.exception)
        std::rethrow_exception(transfer.exception);
    if (code != CURLE_OK) {
        long request_size = 0;
        curl().easy_getinfo(handle, CURLINFO_REQUEST_SIZE, &request_size);
        return std::unexpected(failure(code, request_size > 0, state_->error_words));
    }
    HttpResponse response;
    curl().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}  // namespace orvanel::system
