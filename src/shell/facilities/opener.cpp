/*
 * Installs, as the app's opener, a function that hands a URL to GIO without a launch context,
 * cancellable or callback.
 */
#include "shell/facilities/opener.h"

#include <gio/gio.h>

namespace orvanel::shell {

void open_with_default_handler(const std::string& url) {
    g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

Facility opener_facility() {
    return {"opener", [](App& app) -> Result {
                app.set_opener(open_with_default_handler);
                return {};
            }};
}

}  // namespace orvanel::shell
