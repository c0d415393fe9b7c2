// URLs as web browsers read them: parsing, joining, serialising and editing.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel {

class Url {
  public:
    // nullopt where a browser's URL parser fails (relative text without a base, bad host...).
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
    // The same, with a short reason such as "relative URL without a base" on failure.
    static std::expected<Url, std::string> parse_with_reason(std::string_view input,
                                                             const Url* base = nullptr);

    // Resolves a reference ("/chat", "../a", "https://other/") against this URL.
    std::expected<Url, std::string> join(std::string_view reference) const;

    std::string href() const;    // the full serialised URL
    std::string origin() const;  // "scheme://host[:port]", or "null" when the origin is opaque
    std::string scheme() const { return scheme_; }  // lower case, without the colon
    std::string protocol() const;                   // scheme followed by ":"
    std::string username() const { return username_; }
    std::string password() const { return password_; }
    std::string host() const;      // host and ":port" when a port is given
    std::string hostname() const;  // host alone ("[::1]" for IPv6)
    std::string port() const;      // "" when absent or the scheme's default
    std::string pathname() const { return path_; }
    std::string search() const;  // "" or "?query"
    std::string hash() const;    // "" or "#fragment"

    bool has_host() const { return host_.has_value(); }
    // True for URLs such as "mailto:a@b" whose path is one opaque text.
    bool has_opaque_path() const { return opaque_path_; }
    // Same scheme, same host (two absent hosts are equal) and same port, where a missing port
    // stands for the scheme's default (http and ws 80, https and wss 443, ftp 21).
    bool same_origin(const Url& other) const;

    // The URL API's setters. Each leaves the URL unchanged where a browser would ignore the value;
    // set_href reports whether the new text parsed.
    bool set_href(std::string_view value);
    void set_protocol(std::string_view value);
    void set_username(std::string_view value);
    void set_password(std::string_view value);
    void set_host(std::string_view value);
    void set_hostname(std::string_view value);
    void set_port(std::string_view value);
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);
    void set_hash(std::string_view value);

    friend bool operator==(const Url&, const Url&) = default;

  private:
    friend class UrlParser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialised; "" is the empty host
    std::optional<std::uint16_t> port_;
    // Serialised path: "/seg1/seg2" for a list of segments, or the opaque path's text.
    std::string path_;
    bool opaque_path_ = false;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The URL Standard's percent-decode: each "%" followed by two hex digits becomes that byte;
// anything else is kept as it is. The result may be any bytes.
std::string percent_decode(std::string_view bytes);

}  // namespace orvanel
