#include "shell/startup/updates.h"

#include <memory>

#include "base/json.h"
#include "shell/startup/update_prompt.h"
#include "shell/window/main_window.h"
#include "update/update.h"

namespace orvanel::shell {

// The setup's first step, which stops the program when it fails, is kept for an updater that
// has to be registered with the window layer; this one is only a thread started by the setup's
// last step, so there is nothing to register yet.
Result register_updater(App&) {
    return {};
}

void start_updates(App& app, std::string_view origin_text) {
    auto endpoint = update::update_endpoint(origin_text);
    if (!endpoint) {
        return;
    }
    update::UpdateChannel channel = update::built_in_channel(std::move(*endpoint));
    auto prompt = std::make_shared<GtkUpdatePrompt>([&app]() -> GtkWindow* {
        MainWindow* window = app.window();
        return window != nullptr ? window->gtk_window() : nullptr;
    });
    // The new copy must become the single instance, not hand over to this ending one.
    auto restart = [&app](const std::filesystem::path& program) {
        app.release_instance();
        return restart_program(program);
    };
    update::start_update_thread(std::move(channel),
                                {.prompt = std::move(prompt), .restart = std::move(restart)});
}

}  // namespace orvanel::shell
