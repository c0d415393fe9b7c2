/*
 * Looks the proxy up in environment variables on each call, going from the scheme's own names to
 * the general ones and taking the first that holds text.
 */
#include "atelier/web/proxy.h"

#include <cstdlib>
#include <initializer_list>

namespace orvanel::atelier {
namespace {

std::string first_set(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        // A variable set to an empty string counts as unset, so the search moves on to the next
        // name.
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return {};
}

bool runs_as_cgi() {
    return std::getenv("REQUEST_METHOD") != nullptr;
}

}  // namespace

std::string proxy_for(std::string_view scheme) {
    std::string proxy;
    if (scheme == "https")
        proxy = first_set({"https_proxy", "HTTPS_PROXY"});
    else if (runs_as_cgi())
        proxy = first_set({"http_proxy"});
    else
        proxy = first_set({"http_proxy", "HTTP_PROXY"});
    // For the same reason an empty http_proxy cannot ask for a direct connection while all_proxy
    // is set.
    return proxy.empty() ? first_set({"all_proxy", "ALL_PROXY"}) : proxy;
}

std::string hosts_without_proxy() {
    return first_set({"no_proxy", "NO_PROXY"});
}

std::optional<std::string> request_proxy(std::string_view scheme) {
    std::string named = proxy_for(scheme);
#if defined(_WIN32)
    if (named.empty())
        return std::nullopt;
#endif
    return named;
}

}  // namespace orvanel::atelier
