// The development copy's one argument: the origin of the author's development server. No GUI
// header here.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvanel::shell {

// `argument` as a shell origin when it is one: an absolute http or https address with a host
// and nothing after it but an optional "/" (no path, query, fragment or user name). Otherwise
// why it is not, in words for the terminal.
std::expected<std::string, std::string> development_origin(std::string_view argument);

// The window title of the development copy: the product's name, that it is a development copy,
// and the origin it shows, so it is never taken for the product.
std::string development_title(std::string_view product_name, std::string_view origin_text);

// The development copy keeps its own data (picks, website data and cookies, the office profile)
// and runs beside an installed product instead of handing over to it: its identifier, and the
// name of its office profile, are the product's with this suffix.
inline constexpr std::string_view kDevelopmentIdentifierSuffix = ".development";

}  // namespace orvanel::shell
