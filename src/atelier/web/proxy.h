// The proxy the environment names for a download, read afresh for every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvanel::atelier {

// The proxy for a URL of `scheme` ("http" or "https"), empty for a direct connection:
// http_proxy or HTTP_PROXY for http, https_proxy or HTTPS_PROXY for https, then all_proxy or
// ALL_PROXY; the lower-case name wins where both are set. HTTP_PROXY is skipped when the
// process runs as a CGI program (REQUEST_METHOD set), where a request header can set it.
std::string proxy_for(std::string_view scheme);

// The hosts reached directly whatever the proxy (no_proxy, else NO_PROXY), in libcurl's
// comma-separated form; empty when neither is set.
std::string hosts_without_proxy();

// The proxy a request for a URL of `scheme` names to the HTTP client: the one the environment
// names; where it names none, a direct connection on Linux, and nothing on Windows, where the
// client then applies the user's own proxy settings (Internet Settings, automatic detection).
std::optional<std::string> request_proxy(std::string_view scheme);

}  // namespace orvanel::atelier
