// The URL API's setters: each runs the parser from the state that reads the part being set.
#include "base/text.h"
#include "base/url_parts.h"

namespace orvanel {
namespace {

bool cannot_have_credentials_or_port(const std::optional<std::string>& host,
                                     std::string_view scheme) {
    // A user name, password or port needs a host to belong to, and file URLs take none of them;
    // the three setters then leave the URL as it was.
    return !host || host->empty() || scheme == "file";
}

}  // namespace

bool Url::set_href(std::string_view value) {
    // Parsed into a separate value, so a text that fails leaves this URL untouched.
    auto url = parse(value);
    if (!url)
        return false;
    *this = std::move(*url);
    return true;
}

void Url::set_protocol(std::string_view value) {
    std::string input(value);
    // The parser recognises a scheme by its closing ':', which callers may leave out ("https").
    input += ':';
    (void)UrlParser::run(input, nullptr, *this, UrlState::scheme_start);
}

void Url::set_username(std::string_view value) {
    if (cannot_have_credentials_or_port(host_, scheme_))
        return;
    // Encoding appends, so the old name must go first. An empty value therefore just removes the
    // name.
    username_.clear();
    append_percent_encoded(username_, repair_utf8(value), EncodeSet::userinfo);
}

void Url::set_password(std::string_view value) {
    if (cannot_have_credentials_or_port(host_, scheme_))
        return;
    password_.clear();
    append_percent_encoded(password_, repair_utf8(value), EncodeSet::userinfo);
}

void Url::set_host(std::string_view value) {
    // A URL with an opaque path, such as a mailto address, has no place for a host.
    if (opaque_path_)
        return;
    (void)UrlParser::run(value, nullptr, *this, UrlState::host);
}

void Url::set_hostname(std::string_view value) {
    if (opaque_path_)
        return;
    (void)UrlParser::run(value, nullptr, *this, UrlState::hostname);
}

void Url::set_port(std::string_view value) {
    if (cannot_have_credentials_or_port(host_, scheme_))
        return;
    // Empty means no explicit port; it is settled here and never reaches the parser.
    if (value.empty()) {
        port_.reset();
        return;
    }
    (void)UrlParser::run(value, nullptr, *this, UrlState::port);
}

void Url::set_pathname(std::string_view value) {
    if (opaque_path_)
        return;
    // The path states add segments to those already present, so the old path would otherwise stay
    // in front of the new one.
    path_.clear();
    (void)UrlParser::run(value, nullptr, *this, UrlState::path_start);
}

void Url::set_search(std::string_view value) {
    if (value.empty()) {
        // Empty removes the query altogether, whereas a lone "?" goes on below and leaves one that
        // is present but empty.
        query_.reset();
        return;
    }
    if (value.front() == '?')
        value.remove_prefix(1);
    query_ = "";
    (void)UrlParser::run(value, nullptr, *this, UrlState::query);
}

void Url::set_hash(std::string_view value) {
    if (value.empty()) {
        fragment_.reset();
        return;
    }
    // Just one leading '#' is a delimiter: "##a" sets the fragment "#a".
    if (value.front() == '#')
        value.remove_prefix(1);
    // The fragment must exist before the parser runs, and start empty so that no old text remains
    // in front.
    fragment_ = "";
    (void)UrlParser::run(value, nullptr, *this, UrlState::fragment);
}

}  // namespace orvanel
