// Where the updater joins the setup: registered first, started last.
#pragma once

#include <string_view>

#include "shell/window/app.h"

namespace orvanel::shell {

// The setup's first step: registers the updater facility on the running application.
Result register_updater(App& app);

// The setup's last step: builds the update endpoint from the origin text and, when it parses,
// starts the update thread (not joined). Never fails the setup.
void start_updates(App& app, std::string_view origin_text);

}  // namespace orvanel::shell
