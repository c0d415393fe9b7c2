// Where the embedded local pages live: a scheme of the program's own, never the network.
#pragma once

#include <string>
#include <string_view>

namespace orvanel::shell {

inline constexpr std::string_view kLocalScheme = "orvanel";
inline constexpr std::string_view kLocalHost = "local";

// The address of the local page at `path` ("/index.html").
inline std::string local_page_url(std::string_view path) {
    return std::string(kLocalScheme) + "://" + std::string(kLocalHost) + std::string(path);
}

}  // namespace orvanel::shell
