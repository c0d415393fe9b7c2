// The URL parser's state machine. It walks UTF-8 bytes: every character the machine looks at is
// ASCII, and percent-encoding a code point's UTF-8 bytes one by one gives the same text.
#include <array>

#include "base/text.h"
#include "base/url_parts.h"

namespace orvanel {
namespace {

// Outside the range of a byte: `at` reads bytes as unsigned, so no part of a UTF-8 sequence can be
// mistaken for the end of input.
constexpr int kEof = -1;

bool is_alpha(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
char lower(int c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter must be a whole segment: "C:/x" and "C|" match, while "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2)))
        return false;
    return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool equals_lower(std::string_view s, std::string_view lower_text) {
    if (s.size() != lower_text.size())
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (lower(s[i]) != lower_text[i])
            return false;
    }
    return true;
}

// An escaped dot counts as a dot here, since paths are not percent-decoded before this comparison.
bool is_single_dot(std::string_view s) {
    return s == "." || equals_lower(s, "%2e");
}

bool is_double_dot(std::string_view s) {
    return s == ".." || equals_lower(s, ".%2e") || equals_lower(s, "%2e.") ||
           equals_lower(s, "%2e%2e");
}

// A set of bytes that ends a run, in two forms: for special URLs a backslash ends it as well.
struct Stops {
    std::array<bool, 256> plain{};
    std::array<bool, 256> special{};
    constexpr explicit Stops(std::string_view chars) {
        for (char c : chars) {
            plain[static_cast<unsigned char>(c)] = true;
            special[static_cast<unsigned char>(c)] = true;
        }
        special['\\'] = true;
    }
};

constexpr Stops kAuthorityStops("@/?#");
// The brackets are here because the host state must see each of them to know whether a colon is
// part of an IPv6 address.
constexpr Stops kHostStops(":/?#[]");
constexpr Stops kPathStops("/?#");
// A pathname setter takes "?" and "#" as path text, so only slashes end a segment.
constexpr Stops kPathStopsWhenSetting("/");

bool is_c0_or_space(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) {
    return c == '\t' || c == '\n' || c == '\r';
}

// Trims C0 controls and spaces (only for a fresh parse), drops tabs and newlines, and repairs
// invalid UTF-8. Returns a view of `input` when nothing had to change.
std::string_view clean_input(std::string_view input, bool trim, std::string& storage) {
    if (trim) {
        while (!input.empty() && is_c0_or_space(input.front()))
            input.remove_prefix(1);
        while (!input.empty() && is_c0_or_space(input.back()))
            input.remove_suffix(1);
    }
    // The first scan stops at a byte that might need work, so printable ASCII is returned without
    // a copy. Control characters inside the text other than tabs and newlines are kept.
    bool plain = true;
    for (char c : input) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x80) {
            plain = false;
            break;
        }
    }
    if (plain)
        return input;
    bool has_tab = false;
    bool has_high = false;
    for (char c : input) {
        has_tab |= is_tab_or_newline(c);
        has_high |= static_cast<unsigned char>(c) >= 0x80;
    }
    if (!has_tab && !has_high)
        return input;
    storage.reserve(input.size());
    for (char c : input) {
        if (!is_tab_or_newline(c))
            storage += c;
    }
    // Repair comes after the removal, so a UTF-8 sequence split by a newline is whole again when
    // it is checked.
    if (has_high)
        storage = repair_utf8(storage);
    return storage;
}

bool includes_credentials(const std::string& username, const std::string& password) {
    return !username.empty() || !password.empty();
}

}  // namespace

// Fills `url` from `raw`, either as a fresh parse or, with an override, as a setter that starts in
// the given state and may return early. A state that runs `--p` hands the same character, or the
// end of input, to the next state. The loop ends after a turn that leaves p at n, so without the
// `--p` at the end of input the next state would get no turn. On failure `url` keeps whatever was
// written before, so callers cannot count on it being unchanged.
std::expected<void, UrlFailure> UrlParser::run(std::string_view raw, const Url* base, Url& url,
                                               std::optional<UrlState> override_state) {
    using S = UrlState;
    const bool override = override_state.has_value();
    // Owns the cleaned text when it differs from `raw`. `input` may point into it, so it has to
    // live through the whole loop.
    std::string storage;
    const std::string_view input = clean_input(raw, !override, storage);
    const auto n = static_cast<std::ptrdiff_t>(input.size());
    UrlState state = override_state.value_or(S::scheme_start);
    std::string buffer;
    bool at_sign_seen = false;
    bool inside_brackets = false;
    bool password_token_seen = false;
    // Must follow url.scheme_: it decides whether a backslash is a slash, how hosts are parsed and
    // how queries are encoded. The states that set the scheme therefore update it too.
    bool special = is_special_scheme(url.scheme_);
    const auto at = [&](std::ptrdiff_t i) {
        return i >= 0 && i < n ? static_cast<unsigned char>(input[i]) : kEof;
    };
    // Index of the first byte at or after `from` that is one of `stops` (or a backslash in a
    // special URL), or n. Lets states take runs of ordinary bytes at once.
    const auto run_end = [&](std::ptrdiff_t from, const Stops& stops) {
        const auto& set = special ? stops.special : stops.plain;
        std::ptrdiff_t end = from;
        while (end < n && !set[static_cast<unsigned char>(input[end])])
            ++end;
        return end;
    };
    // Drops the last segment: "/a/b" becomes "/a", and "/a" becomes empty. A file URL's lone drive
    // letter stays, so ".." does not climb above "/C:".
    const auto shorten_path = [&url] {
        const std::size_t last = url.path_.rfind('/');
        if (last == std::string::npos)
            return;
        if (last == 0 && url.scheme_ == "file" &&
            is_normalized_windows_drive_letter(std::string_view(url.path_).substr(1))) {
            return;
        }
        url.path_.erase(last);
    };
    const auto copy_authority = [&url, base] {
        url.username_ = base->username_;
        url.password_ = base->password_;
        url.host_ = base->host_;
        url.port_ = base->port_;
    };
    const auto set_host = [&](std::string_view text) -> std::expected<void, UrlFailure> {
        auto host = parse_host(text, !special);
        if (!host)
            return std::unexpected(host.error());
        url.host_ = std::move(*host);
        return {};
    };

    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = at(p);
        switch (state) {
            case S::scheme_start:
                if (is_alpha(c)) {
                    buffer += lower(c);
                    state = S::scheme;
                } else if (!override) {
                    // No scheme can start here, so the same character is read again as the start
                    // of a relative reference.
                    state = S::no_scheme;
                    --p;
                } else {
                    return std::unexpected("invalid scheme");
                }
                break;

            case S::scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer += lower(c);
                } else if (c == ':') {
                    if (override) {
                        // A setter may not cross between special and non-special schemes, because
                        // the stored host and path follow the rules of their kind. Changing
                        // "https" to "foo" returns success with nothing changed.
                        if (special != is_special_scheme(buffer))
                            return {};
                        // File URLs have neither credentials nor a port, so a URL that has them
                        // keeps its old scheme.
                        if ((includes_credentials(url.username_, url.password_) || url.port_) &&
                            buffer == "file") {
                            return {};
                        }
                        if (url.scheme_ == "file" && url.host_ && url.host_->empty())
                            return {};
                    }
                    url.scheme_ = std::move(buffer);
                    special = is_special_scheme(url.scheme_);
                    if (override) {
                        if (url.port_ && url.port_ == default_port(url.scheme_))
                            url.port_.reset();
                        return {};
                    }
                    buffer.clear();
                    if (url.scheme_ == "file") {
                        state = S::file;
                    } else if (special && base && base->scheme_ == url.scheme_) {
                        state = S::special_relative_or_authority;
                    } else if (special) {
                        state = S::special_authority_slashes;
                    } else if (at(p + 1) == '/') {
                        state = S::path_or_authority;
                        ++p;
                    } else {
                        url.path_.clear();
                        url.opaque_path_ = true;
                        state = S::opaque_path;
                    }
                } else if (!override) {
                    buffer.clear();
                    state = S::no_scheme;
                    // What looked like a scheme was none: "a/b" reaches the "/" with "a" in the
                    // buffer. Reading starts over from the first byte, as the loop's ++p turns -1
                    // into 0.
                    p = -1;
                } else {
                    return std::unexpected("invalid scheme");
                }
                break;

            case S::no_scheme:
                if (!base)
                    return std::unexpected("relative URL without a base");
                // An opaque path has no segments to resolve against, so a reference may change
                // just the fragment: "#x" works on "mailto:a@b", while an empty reference fails.
                if (base->opaque_path_ && c != '#') {
                    return std::unexpected("relative URL with a base that cannot be a base");
                }
                if (base->opaque_path_) {
                    url.scheme_ = base->scheme_;
                    url.path_ = base->path_;
                    url.opaque_path_ = true;
                    url.query_ = base->query_;
                    url.fragment_ = "";
                    state = S::fragment;
                } else {
                    state = base->scheme_ == "file" ? S::file : S::relative;
                    --p;
                }
                special = is_special_scheme(base->scheme_);
                break;

            case S::special_relative_or_authority:
                if (c == '/' && at(p + 1) == '/') {
                    state = S::special_authority_ignore_slashes;
                    ++p;
                } else {
                    // With one slash, as in "http:/x", the relative state reads the "/" again and
                    // the base's host is kept.
                    state = S::relative;
                    --p;
                }
                break;

            case S::path_or_authority:
                if (c == '/') {
                    state = S::authority;
                } else {
                    state = S::path;
                    --p;
                }
                break;

            case S::relative:
                url.scheme_ = base->scheme_;
                special = is_special_scheme(url.scheme_);
                if (c == '/' || (special && c == '\\')) {
                    state = S::relative_slash;
                } else {
                    // Start from the base without its fragment, then cut back: "?x" replaces the
                    // query alone, and an empty reference keeps both path and query.
                    copy_authority();
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = "";
                        state = S::query;
                    } else if (c == '#') {
                        url.fragment_ = "";
                        state = S::fragment;
                    } else if (c != kEof) {
                        // Any other text replaces the base's last segment: "c" against "/a/b"
                        // leaves "/a", and the path state then adds "/c".
                        url.query_.reset();
                        shorten_path();
                        state = S::path;
                        --p;
                    }
                }
                break;

            case S::relative_slash:
                if (special && (c == '/' || c == '\\')) {
                    state = S::special_authority_ignore_slashes;
                } else if (c == '/') {
                    state = S::authority;
                } else {
                    copy_authority();
                    state = S::path;
                    --p;
                }
                break;

            case S::special_authority_slashes:
                state = S::special_authority_ignore_slashes;
                if (c == '/' && at(p + 1) == '/') {
                    ++p;
                } else {
                    --p;
                }
                break;

            case S::special_authority_ignore_slashes:
                if (c != '/' && c != '\\') {
                    state = S::authority;
                    --p;
                }
                break;

            case S::authority:
                if (c == '@') {
                    // Another "@" shows that the earlier one was part of the credentials, so it is
                    // put back in escaped form: "a@b@h" gives the user name "a%40b" and the host
                    // "h".
                    if (at_sign_seen)
                        buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (char b : buffer) {
                        // The first colon separates the name from the password and later ones
                        // belong to the password, even after another "@", as the flag outlives the
                        // buffer.
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_percent_encoded(password_token_seen ? url.password_ : url.username_,
                                               b, EncodeSet::userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty())
                        return std::unexpected("missing host");
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = S::host;
                } else {
                    const std::ptrdiff_t end = run_end(p, kAuthorityStops);
                    buffer.append(input.substr(p, end - p));
                    p = end - 1;
                }
                break;

            case S::host:
            case S::hostname:
                // A file URL takes no port and treats "localhost" specially, so its setters go
                // through the file rules.
                if (override && url.scheme_ == "file") {
                    --p;
                    state = S::file_host;
                } else if (c == ':' && !inside_brackets) {
                    if (buffer.empty())
                        return std::unexpected("missing host");
                    // The hostname setter refuses text with a port instead of cutting it off,
                    // whereas the host setter goes on to the port state.
                    if (override_state == S::hostname)
                        return std::unexpected("unexpected port");
                    // The host is stored before the port is read, so under an override a bad port
                    // after it fails with the new host already in place.
                    if (auto r = set_host(buffer); !r)
                        return r;
                    buffer.clear();
                    state = S::port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\')) {
                    --p;
                    if (special && buffer.empty())
                        return std::unexpected("missing host");
                    // Removing the host from a URL that has credentials or a port is refused, as
                    // they would have nothing to belong to.
                    if (override && buffer.empty() &&
                        (includes_credentials(url.username_, url.password_) || url.port_)) {
                        return std::unexpected("missing host");
                    }
                    if (auto r = set_host(buffer); !r)
                        return r;
                    buffer.clear();
                    state = S::path_start;
                    if (override)
                        return {};
                } else {
                    if (c == '[')
                        inside_brackets = true;
                    if (c == ']')
                        inside_brackets = false;
                    // Takes `c` itself even when it is a stop, as a bracket or a colon inside
                    // brackets is, and then everything up to the next stop.
                    const std::ptrdiff_t end = std::max(run_end(p + 1, kHostStops), p + 1);
                    buffer.append(input.substr(p, end - p));
                    p = end - 1;
                }
                break;

            case S::port:
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                           (special && c == '\\') || override) {
                    // Under an override any non-digit ends the port, so "8080abc" sets 8080; in a
                    // fresh parse the same text is an error.
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Checked at each digit, so the sum stays far below the 32-bit limit
                            // however many digits there are, and leading zeros do no harm.
                            if (port > 65535)
                                return std::unexpected("port out of range");
                        }
                        url.port_ = static_cast<std::uint16_t>(port);
                        if (url.port_ == default_port(url.scheme_))
                            url.port_.reset();
                        buffer.clear();
                        if (override)
                            return {};
                    }
                    if (override)
                        return std::unexpected("invalid port");
                    state = S::path_start;
                    --p;
                } else {
                    return std::unexpected("invalid port");
                }
                break;

            case S::file:
                url.scheme_ = "file";
                special = true;
                url.host_ = "";
                if (c == '/' || c == '\\') {
                    state = S::file_slash;
                } else if (base && base->scheme_ == "file") {
                    url.host_ = base->host_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = "";
                        state = S::query;
                    } else if (c == '#') {
                        url.fragment_ = "";
                        state = S::fragment;
                    } else if (c != kEof) {
                        url.query_.reset();
                        if (!starts_with_windows_drive_letter(input.substr(p))) {
                            shorten_path();
                        } else {
                            url.path_.clear();
                        }
                        state = S::path;
                        --p;
                    }
                } else {
                    state = S::path;
                    --p;
                }
                break;

            case S::file_slash:
                if (c == '/' || c == '\\') {
                    state = S::file_host;
                } else {
                    if (base && base->scheme_ == "file") {
                        url.host_ = base->host_;
                        const std::string_view base_path = base->path_;
                        // The base's first path segment, "C:" for "/C:/a/b". Without a second
                        // slash it is the whole rest, since npos minus one still exceeds the
                        // length.
                        const std::string_view first =
                            base_path.empty() ? base_path
                                              : base_path.substr(1, base_path.find('/', 1) - 1);
                        if (!starts_with_windows_drive_letter(input.substr(p)) &&
                            is_normalized_windows_drive_letter(first)) {
                            url.path_ += '/';
                            url.path_ += first;
                        }
                    }
                    state = S::path;
                    --p;
                }
                break;

            case S::file_host:
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --p;
                    if (!override && is_windows_drive_letter(buffer)) {
                        // The buffer stays: the path state takes it as the drive letter.
                        state = S::path;
                    } else if (buffer.empty()) {
                        url.host_ = "";
                        if (override)
                            return {};
                        state = S::path_start;
                    } else {
                        if (auto r = set_host(buffer); !r)
                            return r;
                        if (url.host_ == "localhost")
                            url.host_ = "";
                        if (override)
                            return {};
                        buffer.clear();
                        state = S::path_start;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case S::path_start:
                // A special URL goes on to the path state even at the end of input, where `--p`
                // gives that state its turn, so its path is at least "/". A non-special URL may
                // keep an empty path.
                if (special) {
                    state = S::path;
                    if (c != '/' && c != '\\')
                        --p;
                } else if (!override && c == '?') {
                    url.query_ = "";
                    state = S::query;
                } else if (!override && c == '#') {
                    url.fragment_ = "";
                    state = S::fragment;
                } else if (c != kEof) {
                    state = S::path;
                    if (c != '/')
                        --p;
                } else if (override && !url.host_) {
                    url.path_ += '/';
                }
                break;

            case S::path:
                if (c == kEof || c == '/' || (special && c == '\\') ||
                    (!override && (c == '?' || c == '#'))) {
                    const bool slash = c == '/' || (special && c == '\\');
                    if (is_double_dot(buffer)) {
                        shorten_path();
                        // A dot segment at the end of the path leaves a trailing slash: "/a/b/.."
                        // shortens to "/a" and ends as "/a/".
                        if (!slash)
                            url.path_ += '/';
                    } else if (is_single_dot(buffer)) {
                        if (!slash)
                            url.path_ += '/';
                    } else {
                        // Just the first segment of a file path can be a drive. Storing "C|" as
                        // "C:" lets shorten_path and the file_slash state recognise it later.
                        if (url.scheme_ == "file" && url.path_.empty() &&
                            is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url.path_ += '/';
                        url.path_ += buffer;
                    }
                    buffer.clear();
                    if (c == '?') {
                        url.query_ = "";
                        state = S::query;
                    } else if (c == '#') {
                        url.fragment_ = "";
                        state = S::fragment;
                    }
                } else {
                    const std::ptrdiff_t end =
                        run_end(p, override ? kPathStopsWhenSetting : kPathStops);
                    append_percent_encoded(buffer, input.substr(p, end - p), EncodeSet::path);
                    p = end - 1;
                }
                break;

            case S::opaque_path:
                if (c == '?') {
                    url.query_ = "";
                    state = S::query;
                } else if (c == '#') {
                    url.fragment_ = "";
                    state = S::fragment;
                } else if (c == ' ') {
                    // A space before a query or fragment is encoded so that it survives their
                    // later removal.
                    const int next = at(p + 1);
                    url.path_ += next == '?' || next == '#' ? "%20" : " ";
                } else if (c != kEof) {
                    append_percent_encoded(url.path_, static_cast<char>(c), EncodeSet::c0_control);
                }
                break;

            case S::query: {
                // Text is appended to a query that exists, not put in its place, so a setter has
                // to empty it beforehand. Creating it here makes an empty query differ from none.
                if (!url.query_)
                    url.query_.emplace();
                // In a setter "#" is query text; otherwise it ends the query. Where there is none,
                // find returns npos and substr takes the rest.
                const std::size_t end = override ? input.size() : input.find('#', p);
                const std::string_view text = input.substr(p, end - p);
                append_percent_encoded(*url.query_, text,
                                       special ? EncodeSet::special_query : EncodeSet::query);
                p = end == std::string_view::npos ? n : static_cast<std::ptrdiff_t>(end);
                if (p < n) {
                    url.fragment_ = "";
                    state = S::fragment;
                }
                break;
            }

            case S::fragment:
                if (!url.fragment_)
                    url.fragment_.emplace();
                if (c != kEof) {
                    // The rest of the input belongs to the fragment, further "#" characters
                    // included, so p can jump to n and end the loop.
                    append_percent_encoded(*url.fragment_, input.substr(p), EncodeSet::fragment);
                    p = n;
                }
                break;
        }
        if (p >= n)
            break;
    }
    return {};
}

}  // namespace orvanel
