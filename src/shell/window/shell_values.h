// The values the shell derives once from the shell origin and the version: what the site is
// told about the shell, and how the window introduces itself. No GUI header here.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvanel::shell {

// The site serves its pages for the browsers it knows, so the window introduces itself as one
// desktop browser, the same on every system and whatever the engine's own version.
inline constexpr std::string_view kBrowserSignature =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36 Edg/130.0.0.0";

// The shell origin as an absolute URL, or the parse error.
std::expected<Url, std::string> parse_shell_origin(std::string_view text);

// The origin's serialisation with every trailing "/" removed.
std::string origin_text(const Url& shell_origin);

// The origin joined with "/chat": the site's entry page.
std::expected<std::string, std::string> start_url(const Url& shell_origin);

// The frozen object every page sees as `__ovShell`, as compact JSON text.
std::string shell_object_text(std::string_view origin_text, std::string_view start_url,
                              std::string_view version);

// The page script that defines `__ovShell`: frozen, and neither writable nor configurable.
std::string shell_script(std::string_view shell_object_text);

// The user agent of the window: a fixed browser signature and the product token.
std::string user_agent(std::string_view version);

}  // namespace orvanel::shell
