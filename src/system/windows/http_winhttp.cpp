// The HTTP client on WinHTTP. The session is asynchronous so that the calling thread can tick
// about once a second while it waits: WinHTTP's threads only record that a call completed, and
// every callback of the request runs on the calling thread. Redirects are followed here, one
// request per answer, so that each answer's header lines reach the caller and each new address
// is checked against the schemes allowed. Server certificates are left to the system's own
// verification (nothing here relaxes it).
#include <windows.h>
// The headers below build on windows.h.
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "system/http.h"
#include "system/owner.h"
#include "system/windows/last_error.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

using Clock = std::chrono::steady_clock;
using Internet = Owner<void, WinHttpCloseHandle>;

constexpr std::chrono::seconds kTick{1};
constexpr std::size_t kDefaultReadSize = 64 * 1024;

bool is_redirect(DWORD status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The system's words for a WinHTTP error (its messages live in winhttp.dll).
std::string winhttp_words(DWORD error) {
    if (error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST) {
        wchar_t text[512] = L"";
        const DWORD length = ::FormatMessageW(
            FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
            ::GetModuleHandleW(L"winhttp.dll"), error, 0, text, std::size(text), nullptr);
        std::wstring_view words(text, length);
        while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r'))
            words.remove_suffix(1);
        if (!words.empty())
            return utf8_from_wide(words);
        return "WinHTTP error " + std::to_string(error);
    }
    ::SetLastError(error);
    return last_windows_error_text();
}

HttpFailureKind kind_of(DWORD error) {
    switch (error) {
        case ERROR_WINHTTP_INVALID_URL:
        case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_INVALID_PARAMETER:
            return HttpFailureKind::setup;
        default:
            return HttpFailureKind::transfer;
    }
}

HttpFailure failure_of(DWORD error) {
    return {kind_of(error), winhttp_words(error)};
}

std::unexpected<HttpFailure> failed(HttpFailureKind kind, std::string message) {
    return std::unexpected(HttpFailure{kind, std::move(message)});
}

// Whether `scheme` is one of the comma-separated `schemes`.
bool scheme_allowed(std::wstring_view scheme, const std::string& schemes) {
    const std::string wanted = utf8_from_wide(scheme);
    std::size_t start = 0;
    while (start <= schemes.size()) {
        const std::size_t end = std::min(schemes.find(',', start), schemes.size());
        std::string name = schemes.substr(start, end - start);
        std::erase(name, ' ');
        if (std::ranges::equal(name, wanted, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            }))
            return true;
        start = end + 1;
    }
    return false;
}

// An address taken apart as WinHTTP connects to it.
struct Target {
    std::wstring scheme;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path;  // path and query, the fragment left out
    bool secure = false;
};

// A host name or address as a URL writes it: WinHTTP's own parse lets through what no URL
// holds ("http://[bad" gives the host "[bad").
bool plain_host(std::wstring_view host) {
    if (host.size() >= 2 && host.front() == L'[' && host.back() == L']')
        host = host.substr(1, host.size() - 2);
    return !host.empty() && std::ranges::all_of(host, [](wchar_t c) {
        return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
               c == L'.' || c == L'-' || c == L'_' || c == L'~' || c == L'%' || c == L':';
    });
}

std::expected<Target, DWORD> crack(const std::wstring& url) {
    const std::wstring sent = url.substr(0, url.find(L'#'));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength =
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(sent.c_str(), static_cast<DWORD>(sent.size()), 0, &parts))
        return std::unexpected(::GetLastError());
    Target target;
    target.scheme.assign(parts.lpszScheme, parts.dwSchemeLength);
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    if (!plain_host(target.host))
        return std::unexpected(static_cast<DWORD>(ERROR_WINHTTP_INVALID_URL));
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty())
        target.path = L"/";
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    return target;
}

// The address a Location value leads to from `base`, resolved by the system's URL rules.
std::optional<std::wstring> joined(const std::wstring& base, const std::wstring& location) {
    std::wstring combined(2048, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length = static_cast<DWORD>(combined.size());
        const HRESULT result =
            ::UrlCombineW(base.c_str(), location.c_str(), combined.data(), &length, 0);
        if (SUCCEEDED(result)) {
            combined.resize(length);
            return combined;
        }
        if (result != E_POINTER)
            return std::nullopt;
        combined.resize(length + 1);
    }
    return std::nullopt;
}

// Header text as the bytes that came over the wire (WinHTTP widens each byte on its own).
std::string narrow_header(std::wstring_view text) {
    if (std::ranges::all_of(text, [](wchar_t c) { return c < 0x100; }))
        return std::string(text.begin(), text.end());
    return utf8_from_wide(text);
}

// A proxy string in WinHTTP's form from a URL ("http://host:port" names the host and port).
std::wstring proxy_server(const std::string& url) {
    std::string_view rest = url;
    if (const std::size_t scheme_end = rest.find("://"); scheme_end != std::string_view::npos)
        rest.remove_prefix(scheme_end + 3);
    if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos)
        rest = rest.substr(0, slash);
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);  // credentials are not passed in the proxy string
    return wide_from_utf8(rest);
}

// The comma-separated host list in WinHTTP's bypass form: a name covers its sub-domains too.
std::wstring bypass_list(const std::string& hosts) {
    std::wstring list;
    std::size_t start = 0;
    while (start < hosts.size()) {
        const std::size_t end = std::min(hosts.find(',', start), hosts.size());
        std::string host = hosts.substr(start, end - start);
        std::erase(host, ' ');
        start = end + 1;
        if (host.empty() || host == "*")  // "*" counts only as the whole list
            continue;
        const std::wstring name = wide_from_utf8(host.front() == '.' ? host.substr(1) : host);
        if (!list.empty())
            list += L';';
        list += name + L";*." + name;
    }
    return list;
}

bool lists_every_host(const std::string& hosts) {
    std::string trimmed = hosts;
    std::erase(trimmed, ' ');
    return trimmed == "*";
}

void free_global(wchar_t* text) {
    ::GlobalFree(text);
}
using GlobalText = Owner<wchar_t, free_global>;

// The completion of the asynchronous call under way, recorded by WinHTTP's threads. It is
// shared with WinHTTP through the request's context and freed when the handle closes, so an
// abandoned request never reaches freed memory.
struct Completion {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    DWORD error = 0;
    DWORD bytes = 0;
    // Where a read puts the body: it must stay put until the read completes, which may be after
    // the calling thread gave up on it.
    std::vector<char> buffer;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, void* info, DWORD length) {
    auto* held = reinterpret_cast<std::shared_ptr<Completion>*>(context);
    if (held == nullptr)
        return;
    if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
        delete held;
        return;
    }
    Completion& completion = **held;
    {
        const std::lock_guard lock(completion.mutex);
        switch (status) {
            case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
            case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
                completion.done = true;
                break;
            case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
                completion.bytes = *static_cast<DWORD*>(info);
                completion.done = true;
                break;
            case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
                completion.bytes = length;
                completion.done = true;
                break;
            case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
                completion.error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
                completion.done = true;
                break;
            default:
                return;
        }
    }
    completion.changed.notify_all();
}

// What every request of one client shares.
// The proxy a request goes through: a server list in WinHTTP's form, empty for none.
struct ProxyChoice {
    std::wstring servers;
    std::wstring bypass;
    auto operator<=>(const ProxyChoice&) const = default;
};

// What every request of one client shares. WinHTTP keeps a proxy per session (Wine 8 takes one
// nowhere else), so there is an asynchronous session per proxy the requests have used; each
// keeps its own connections for reuse.
struct Session {
    HttpClientSettings settings;
    std::map<ProxyChoice, Internet> requests;
    Internet proxy_lookup;  // synchronous: the look-up of the user's automatic proxy

    std::expected<HINTERNET, HttpFailure> session_for(const ProxyChoice& proxy) {
        if (const auto found = requests.find(proxy); found != requests.end())
            return found->second.get();
        const std::wstring agent = wide_from_utf8(settings.user_agent);
        Internet opened(::WinHttpOpen(
            agent.c_str(),
            proxy.servers.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
            proxy.servers.empty() ? WINHTTP_NO_PROXY_NAME : proxy.servers.c_str(),
            proxy.servers.empty() || proxy.bypass.empty() ? WINHTTP_NO_PROXY_BYPASS
                                                          : proxy.bypass.c_str(),
            WINHTTP_FLAG_ASYNC));
        if (!opened)
            return std::unexpected(failure_of(::GetLastError()));
        // 0 keeps WinHTTP's own connect time-out (60 s); the stall limit bounds each wait for data,
        // and without one no wait is bounded (as with libcurl).
        const int connect = settings.connect_timeout.count() > 0
                                ? static_cast<int>(settings.connect_timeout.count())
                                : 60000;
        const int receive = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(settings.stall_limit).count());
        if (!::WinHttpSetTimeouts(opened.get(), 0, connect, receive, receive))
            return std::unexpected(failure_of(::GetLastError()));
        return requests.emplace(proxy, std::move(opened)).first->second.get();
    }
};

// One request under way: the calling thread's side of it.
class Exchange {
  public:
    Exchange(Session& session, const HttpRequest& request) : state_(session), request_(request) {}

    std::expected<HttpResponse, HttpFailure> run();

    // Closes the handles, which cancels whatever is still under way; WinHTTP frees the
    // completion. The exception a callback threw, if one did.
    std::exception_ptr finish() {
        handle_.reset();
        connection_.reset();
        return exception_;
    }

  private:
    std::expected<DWORD, HttpFailure> one_answer(const std::wstring& url, int hop);
    std::expected<void, HttpFailure> open(const Target& target, const std::wstring& url);
    std::expected<ProxyChoice, HttpFailure> proxy_for(const std::wstring& url);
    std::expected<DWORD, HttpFailure> wait();
    std::expected<void, HttpFailure> hand_over_headers();
    std::expected<void, HttpFailure> receive_body();
    std::optional<std::wstring> header(DWORD query) const;
    std::optional<std::wstring> location() const { return header(WINHTTP_QUERY_LOCATION); }
    bool encoded_beyond_repair() const;
    std::optional<std::uint64_t> declared_length() const;
    std::unexpected<HttpFailure> ended_by_callback();

    template <typename Call>
    bool guarded(Call&& call) {
        try {
            return call();
        } catch (...) {
            exception_ = std::current_exception();
            return false;
        }
    }

    Session& state_;
    const HttpRequest& request_;
    Internet connection_;
    Internet handle_;
    std::shared_ptr<Completion> completion_;
    bool decoding_ = false;  // WinHTTP undoes a content encoding
    Clock::time_point last_tick_ = Clock::now();
    Clock::time_point last_progress_ = Clock::now();
    std::exception_ptr exception_;
};

std::expected<ProxyChoice, HttpFailure> Exchange::proxy_for(const std::wstring& url) {
    if (request_.proxy) {
        if (lists_every_host(request_.hosts_without_proxy))
            return ProxyChoice{};
        return ProxyChoice{proxy_server(*request_.proxy),
                           bypass_list(request_.hosts_without_proxy)};
    }
    // The user's settings: a configuration script or automatic detection first, then the
    // proxy named in Internet Settings; none of them means a direct connection.
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&user))
        return ProxyChoice{};
    const GlobalText script(user.lpszAutoConfigUrl), named(user.lpszProxy),
        bypass(user.lpszProxyBypass);
    if (user.fAutoDetect || script) {
        WINHTTP_AUTOPROXY_OPTIONS options{};
        options.dwFlags = (script ? WINHTTP_AUTOPROXY_CONFIG_URL : 0) |
                          (user.fAutoDetect ? WINHTTP_AUTOPROXY_AUTO_DETECT : 0);
        options.dwAutoDetectFlags =
            user.fAutoDetect ? WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A : 0;
        options.lpszAutoConfigUrl = script.get();
        options.fAutoLogonIfChallenged = TRUE;
        WINHTTP_PROXY_INFO found{};
        if (::WinHttpGetProxyForUrl(state_.proxy_lookup.get(), url.c_str(), &options, &found)) {
            const GlobalText servers(found.lpszProxy), exempt(found.lpszProxyBypass);
            if (found.dwAccessType != WINHTTP_ACCESS_TYPE_NAMED_PROXY || !servers)
                return ProxyChoice{};
            return ProxyChoice{servers.get(), exempt ? exempt.get() : L""};
        }
    }
    if (named)
        return ProxyChoice{named.get(), bypass ? bypass.get() : L""};
    return ProxyChoice{};
}

std::expected<void, HttpFailure> Exchange::open(const Target& target, const std::wstring& url) {
    handle_.reset();
    const auto proxy = proxy_for(url);
    if (!proxy)
        return std::unexpected(proxy.error());
    const auto session = state_.session_for(*proxy);
    if (!session)
        return std::unexpected(session.error());
    connection_.reset(::WinHttpConnect(*session, target.host.c_str(), target.port, 0));
    if (!connection_)
        return std::unexpected(failure_of(::GetLastError()));
    const wchar_t* accept[] = {L"*/*", nullptr};
    handle_.reset(::WinHttpOpenRequest(connection_.get(), L"GET", target.path.c_str(), nullptr,
                                       WINHTTP_NO_REFERER, accept,
                                       target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!handle_)
        return std::unexpected(failure_of(::GetLastError()));
    completion_ = std::make_shared<Completion>();
    auto* context = new std::shared_ptr<Completion>(completion_);
    DWORD_PTR value = reinterpret_cast<DWORD_PTR>(context);
    if (::WinHttpSetStatusCallback(
            handle_.get(), &on_status,
            WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
            0) == WINHTTP_INVALID_STATUS_CALLBACK ||
        !::WinHttpSetOption(handle_.get(), WINHTTP_OPTION_CONTEXT_VALUE, &value, sizeof value)) {
        delete context;
        return std::unexpected(failure_of(::GetLastError()));
    }
    // Redirects are followed by run(), cookies are neither kept nor sent.
    DWORD disabled = WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES;
    if (!::WinHttpSetOption(handle_.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled,
                            sizeof disabled))
        return std::unexpected(failure_of(::GetLastError()));
    // Windows before 8.1 (and Wine 8) cannot undo a content encoding: the request then asks
    // for none, and a body that comes encoded all the same fails instead of passing as decoded.
    decoding_ = false;
    if (state_.settings.decode_content) {
        DWORD decoding = WINHTTP_DECOMPRESSION_FLAG_ALL;
        decoding_ = ::WinHttpSetOption(handle_.get(), WINHTTP_OPTION_DECOMPRESSION, &decoding,
                                       sizeof decoding);
        if (!decoding_ && ::GetLastError() != ERROR_WINHTTP_INVALID_OPTION)
            return std::unexpected(failure_of(::GetLastError()));
    }
    return {};
}

// Waits for the call under way to complete, ticking about once a second and watching the
// stall limit meanwhile. The completion's byte count, or the failure.
std::expected<DWORD, HttpFailure> Exchange::wait() {
    const auto stall_limit = state_.settings.stall_limit;
    std::unique_lock lock(completion_->mutex);
    for (;;) {
        const auto next_tick = last_tick_ + kTick;
        const bool done =
            completion_->changed.wait_until(lock, next_tick, [&] { return completion_->done; });
        const auto now = Clock::now();
        if (done && completion_->error == 0)
            last_progress_ = now;
        if (now >= next_tick && request_.on_tick) {
            last_tick_ = now;
            lock.unlock();
            const bool go_on = guarded([&] { return request_.on_tick(); });
            lock.lock();
            if (!go_on)
                return ended_by_callback();
        } else if (now >= next_tick) {
            last_tick_ = now;
        }
        if (done) {
            completion_->done = false;
            if (completion_->error != 0)
                return std::unexpected(failure_of(completion_->error));
            return completion_->bytes;
        }
        if (stall_limit.count() > 0 && now - last_progress_ > stall_limit)
            return failed(HttpFailureKind::transfer, "the transfer stalled: nothing arrived for " +
                                                         std::to_string(stall_limit.count()) +
                                                         " seconds");
    }
}

std::unexpected<HttpFailure> Exchange::ended_by_callback() {
    return failed(HttpFailureKind::transfer, "the exchange was ended by the program");
}

std::expected<void, HttpFailure> Exchange::hand_over_headers() {
    DWORD size = 0;
    ::WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                          WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(block.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_RAW_HEADERS_CRLF,
                               WINHTTP_HEADER_NAME_BY_INDEX, block.data(), &size,
                               WINHTTP_NO_HEADER_INDEX))
        return std::unexpected(failure_of(::GetLastError()));
    block.resize(size / sizeof(wchar_t));
    // Every line with its end, the blank line that ends the block included.
    std::string text = narrow_header(block);
    if (!text.ends_with("\r\n\r\n"))
        text += text.ends_with("\r\n") ? "\r\n" : "\r\n\r\n";
    if (!request_.on_header_line)
        return {};
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start) + 2;
        const std::string_view line(text.data() + start, end - start);
        if (!guarded([&] { return request_.on_header_line(line); }))
            return ended_by_callback();
        start = end;
    }
    return {};
}

// Whether the body comes in a content encoding that was to be undone and cannot be.
bool Exchange::encoded_beyond_repair() const {
    if (!state_.settings.decode_content || decoding_)
        return false;
    const auto encoding = header(WINHTTP_QUERY_CONTENT_ENCODING);
    return encoding && !encoding->empty() && ::_wcsicmp(encoding->c_str(), L"identity") != 0;
}

// The length the answer declares for its body as sent, when it declares one that holds.
std::optional<std::uint64_t> Exchange::declared_length() const {
    if (decoding_ || header(WINHTTP_QUERY_TRANSFER_ENCODING))
        return std::nullopt;
    const auto value = header(WINHTTP_QUERY_CONTENT_LENGTH);
    if (!value || value->empty() || value->size() > 19 ||
        !std::ranges::all_of(*value, [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
        return std::nullopt;
    return std::stoull(*value);
}

std::optional<std::wstring> Exchange::header(DWORD query) const {
    DWORD size = 0;
    ::WinHttpQueryHeaders(handle_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (!::WinHttpQueryHeaders(handle_.get(), query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                               &size, WINHTTP_NO_HEADER_INDEX))
        return std::nullopt;
    value.resize(size / sizeof(wchar_t));
    return value;
}

std::expected<void, HttpFailure> Exchange::receive_body() {
    const std::size_t read_size =
        state_.settings.receive_buffer > 0 ? state_.settings.receive_buffer : kDefaultReadSize;
    std::vector<char>& buffer = completion_->buffer;
    buffer.resize(read_size);
    // WinHTTP (Wine's at least) ends a body whose connection closed early as if it were whole:
    // one that ends short of its declared length was broken off.
    const auto declared = declared_length();
    std::uint64_t received = 0;
    const auto body_end = [&]() -> std::expected<void, HttpFailure> {
        if (declared && received < *declared)
            return failed(HttpFailureKind::transfer,
                          "the connection closed before the whole body arrived");
        return {};
    };
    for (;;) {
        // What has arrived is asked for first: a read of more than that would wait to fill its
        // buffer (under Wine) instead of handing over what is there.
        if (!::WinHttpQueryDataAvailable(handle_.get(), nullptr))
            return std::unexpected(failure_of(::GetLastError()));
        const auto available = wait();
        if (!available)
            return std::unexpected(available.error());
        if (*available == 0)
            return body_end();
        const DWORD wanted = std::min<DWORD>(*available, static_cast<DWORD>(buffer.size()));
        if (!::WinHttpReadData(handle_.get(), buffer.data(), wanted, nullptr))
            return std::unexpected(failure_of(::GetLastError()));
        const auto got = wait();
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            return body_end();
        received += *got;
        if (request_.on_body &&
            !guarded([&] { return request_.on_body(std::string_view(buffer.data(), *got)); }))
            return ended_by_callback();
    }
}

// One request and its answer: the answer's status, its header lines handed over, and its body
// unless it is a redirect this client follows.
std::expected<DWORD, HttpFailure> Exchange::one_answer(const std::wstring& url, int hop) {
    const auto target = crack(url);
    if (!target) {
        if (hop == 0)
            return std::unexpected(failure_of(target.error()));
        return failed(HttpFailureKind::transfer, "the redirect leads to a malformed address");
    }
    const std::string& allowed =
        hop == 0 ? state_.settings.protocols : state_.settings.redirect_protocols;
    if (!scheme_allowed(target->scheme, allowed)) {
        const std::string words = "the scheme \"" + utf8_from_wide(target->scheme) +
                                  "\" is not allowed" + (hop == 0 ? "" : " for a redirect");
        return failed(hop == 0 ? HttpFailureKind::setup : HttpFailureKind::transfer, words);
    }
    if (auto opened = open(*target, url); !opened)
        return std::unexpected(opened.error());
    if (!::WinHttpSendRequest(handle_.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                              WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
        return std::unexpected(failure_of(::GetLastError()));
    if (auto sent = wait(); !sent)
        return std::unexpected(sent.error());
    if (!::WinHttpReceiveResponse(handle_.get(), nullptr))
        return std::unexpected(failure_of(::GetLastError()));
    if (auto answered = wait(); !answered)
        return std::unexpected(answered.error());
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!::WinHttpQueryHeaders(handle_.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                               WINHTTP_NO_HEADER_INDEX))
        return std::unexpected(failure_of(::GetLastError()));
    if (auto handed = hand_over_headers(); !handed)
        return std::unexpected(handed.error());
    if (state_.settings.follow_redirects > 0 && is_redirect(status) && location())
        return status;
    if (encoded_beyond_repair())
        return failed(HttpFailureKind::decoding,
                      "the body's content encoding cannot be undone on this system");
    if (auto received = receive_body(); !received)
        return std::unexpected(received.error());
    return status;
}

std::expected<HttpResponse, HttpFailure> Exchange::run() {
    std::wstring url = wide_from_utf8(request_.url);
    for (int hop = 0;; ++hop) {
        const auto status = one_answer(url, hop);
        if (!status)
            return std::unexpected(status.error());
        const auto next = state_.settings.follow_redirects > 0 && is_redirect(*status)
                              ? location()
                              : std::nullopt;
        if (!next)
            return HttpResponse{static_cast<long>(*status)};
        if (hop == state_.settings.follow_redirects)
            return failed(
                HttpFailureKind::redirects,
                "more than " + std::to_string(state_.settings.follow_redirects) + " redirects");
        const auto joined_url = joined(url, *next);
        if (!joined_url)
            return failed(HttpFailureKind::transfer, "the redirect leads to a malformed address");
        url = *joined_url;
    }
}

}  // namespace

struct HttpClient::State : Session {};

HttpClient::HttpClient(std::unique_ptr<State> state) : state_(std::move(state)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, HttpFailure> HttpClient::create(const HttpClientSettings& settings) {
    if (!settings.ca_file.empty())
        return failed(HttpFailureKind::setup,
                      "a certificate authority file is not supported on Windows; the system's "
                      "certificate store decides");
    auto state = std::make_unique<State>();
    state->settings = settings;
    const std::wstring agent = wide_from_utf8(settings.user_agent);
    state->proxy_lookup.reset(::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                            WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!state->proxy_lookup)
        return std::unexpected(failure_of(::GetLastError()));
    // The direct session is made now, so that a client that cannot be made fails here.
    if (auto direct = state->session_for({}); !direct)
        return std::unexpected(direct.error());
    return HttpClient(std::move(state));
}

std::expected<HttpResponse, HttpFailure> HttpClient::get(const HttpRequest& request) {
    Exchange exchange(*state_, request);
    auto answer = exchange.run();
    if (const std::exception_ptr thrown = exchange.finish())
        std::rethrow_exception(thrown);
    return answer;
}

}  // namespace orvanel::system
