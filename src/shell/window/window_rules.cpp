/*
 * Parses each address with Url::parse and decides by its scheme or its origin; text that does not
 * parse is refused by all three rules.
 */
#include "shell/window/window_rules.h"

#include "shell/config/local_address.h"

namespace orvanel::shell {

bool navigation_allowed(std::string_view target, const Url& shell_origin) {
    auto url = Url::parse(target);
    if (!url) {
        return false;
    }
    std::string scheme = url->scheme();
    // These schemes pass by name alone, before the origin is compared, so the rest of the address
    // plays no part here.
    if (scheme == "about" || scheme == "asset" || scheme == kLocalScheme) {
        return true;
    }
    return url->same_origin(shell_origin);
}

bool new_window_handed_off(std::string_view target, bool user_gesture) {
    auto url = Url::parse(target);
    if (!user_gesture || !url) {
        return false;
    }
    std::string scheme = url->scheme();
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool microphone_granted(std::string_view page_url, const Url& shell_origin) {
    auto url = Url::parse(page_url);
    return url && url->same_origin(shell_origin);
}

}  // namespace orvanel::shell
