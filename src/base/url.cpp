/*
 * Builds URLs through the parser and writes their stored parts back out as text. The entry points
 * differ only in whether they keep the parser's reason for a failure. An absent host, port, query
 * or fragment is distinct from an empty one, and the serializer depends on that difference while
 * some of the getters hide it.
 */
#include "base/url.h"

#include "base/url_parts.h"

namespace orvanel {

bool is_special_scheme(std::string_view scheme) {
    // Choosing by length first leaves at most two comparisons for a scheme. The match is
    // case-sensitive, so the scheme must already be in lower case.
    switch (scheme.size()) {
        case 2:
            return scheme == "ws";
        case 3:
            return scheme == "ftp" || scheme == "wss";
        case 4:
            return scheme == "http" || scheme == "file";
        case 5:
            return scheme == "https";
        default:
            return false;
    }
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

std::expected<Url, std::string> Url::parse_with_reason(std::string_view input, const Url* base) {
    Url url;
    if (auto r = UrlParser::run(input, base, url, std::nullopt); !r) {
        return std::unexpected(std::string(r.error()));
    }
    return url;
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    Url url;
    if (!UrlParser::run(input, base, url, std::nullopt))
        return std::nullopt;
    return url;
}

std::expected<Url, std::string> Url::join(std::string_view reference) const {
    return parse_with_reason(reference, this);
}

std::string Url::href() const {
    std::string out;
    // The 16 covers the separators and the port: ":", "//", ":", "@" and ":65535" come to 11
    // characters.
    out.reserve(scheme_.size() + username_.size() + password_.size() + (host_ ? host_->size() : 0) +
                path_.size() + (query_ ? query_->size() + 1 : 0) +
                (fragment_ ? fragment_->size() + 1 : 0) + 16);
    out += scheme_;
    out += ':';
    if (host_) {
        out += "//";
        // A password without a user name is kept, as ":secret@".
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += *host_;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    } else if (!opaque_path_ && path_.starts_with("//")) {
        // Without the dot, the empty first segment would read back as a host.
        out += "/.";
    }
    out += path_;
    // A query that is present but empty keeps its "?" here, whereas search() returns nothing for
    // it; the fragment and hash() behave likewise.
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL takes its origin from the URL in its path. Only http and https are accepted
        // there, so the recursion goes one level deep.
        const auto inner = parse(path_);
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) {
            return inner->origin();
        }
        return "null";
    }
    if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
        scheme_ == "ftp") {
        return scheme_ + "://" + host();
    }
    return "null";
}

std::string Url::protocol() const {
    return scheme_ + ':';
}

std::string Url::host() const {
    if (!host_)
        return "";
    if (!port_)
        return *host_;
    return *host_ + ':' + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or("");
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : "";
}

std::string Url::search() const {
    return query_ && !query_->empty() ? '?' + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? '#' + *fragment_ : std::string();
}

bool Url::same_origin(const Url& other) const {
    if (scheme_ != other.scheme_ || host_ != other.host_)
        return false;
    // A missing port counts as the scheme's default, so http with no port matches http with port
    // 80. For a scheme without a default, two missing ports are equal.
    const auto effective = [](const Url& u) { return u.port_ ? u.port_ : default_port(u.scheme_); };
    return effective(*this) == effective(other);
}

}  // namespace orvanel
