#include "shell/startup/updates.h"

#include <memory>

#include "base/json.h"
#include "shell/startup/update_prompt.h"
#include "shell/window/main_window.h"
#include "update/update.h"

namespace orvanel::shell {

namespace {

// The release-signing key of the application's updater configuration.
const std::string* configured_public_key(const AppConfig& config) {
    const Json* updater = member_of_type(config.plugins, "updater", Json::value_t::object);
    return updater != nullptr ? string_member(*updater, "pubkey") : nullptr;
}

}  // namespace

// The updater works on its own thread; nothing needs registering with the window layer.
Result register_updater(App&) {
    return {};
}

void start_updates(App& app, std::string_view origin_text) {
    auto endpoint = update::update_endpoint(origin_text);
    if (!endpoint) {
        return;
    }
    update::UpdateChannel channel = update::built_in_channel(std::move(*endpoint));
    if (const std::string* key = configured_public_key(app.config())) {
        channel.public_key = *key;
    }
    auto prompt = std::make_shared<GtkUpdatePrompt>([&app]() -> GtkWindow* {
        MainWindow* window = app.window("main");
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
