// Pieces of the URL parser shared by its source files; not part of the public surface.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvanel {

// Failure reasons are fixed texts, so a failing parse allocates nothing for them.
using UrlFailure = std::string_view;

// The percent-encode sets, each a superset of the one before it in its chain:
// c0_control < fragment; c0_control < query < special_query; query < path < userinfo < component.
enum class EncodeSet : std::uint8_t {
    c0_control,
    fragment,
    query,
    special_query,
    path,
    userinfo,
    component,
};

bool needs_encoding(unsigned char c, EncodeSet set);
// Appends `bytes` (UTF-8) to `out`, writing each byte of the set as %XX.
void append_percent_encoded(std::string& out, std::string_view bytes, EncodeSet set);
void append_percent_encoded(std::string& out, char c, EncodeSet set);

// The host parser; the result is the host's serialisation ("[v6]", dotted IPv4, domain or
// opaque host).
std::expected<std::string, UrlFailure> parse_host(std::string_view input, bool is_opaque);
// Domain to ASCII with the browser's UTS 46 settings (not strict).
std::expected<std::string, UrlFailure> domain_to_ascii(std::string domain);

bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

enum class UrlState : std::uint8_t {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    hostname,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
};

class UrlParser {
  public:
    // The basic URL parser. Without `override_state` it fills the fresh `url`; with one it edits
    // `url` in place as the setters do, and a failure leaves the part being set unchanged.
    static std::expected<void, UrlFailure> run(std::string_view raw, const Url* base, Url& url,
                                               std::optional<UrlState> override_state);
};

}  // namespace orvanel
