#include "shell/facilities/opener.h"

#include <gio/gio.h>

#include "shell/owners.h"
#include "system/environment.h"

namespace orvanel::shell {

void open_with_default_handler(const std::string& url) {
    // The handler gets the user's environment, not what this process set for itself alone.
    auto context = adopt(g_app_launch_context_new());
    for (const std::string& name : system::variables_for_this_process_only()) {
        g_app_launch_context_unsetenv(context.get(), name.c_str());
    }
    g_app_info_launch_default_for_uri_async(url.c_str(), context.get(), nullptr, nullptr, nullptr);
}

Facility opener_facility() {
    return {"opener", [](App& app) -> Result {
                app.set_opener(open_with_default_handler);
                return {};
            }};
}

}  // namespace orvanel::shell
