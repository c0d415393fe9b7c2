#include "shell/startup/run_shell.h"

#include <pthread.h>

#include <string>

#include "atelier/atelier.h"
#include "shell/facilities/registration.h"
#include "shell/startup/development_origin.h"
#include "shell/startup/process_end.h"
#include "shell/startup/setup_shell.h"
#include "shell/window/app.h"
#include "shell/window/engine_rendering.h"
#include "system/os_error.h"

namespace orvanel::shell {
namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// The configuration is read on a thread of its own with a deep stack, joined at once: start-up
// then has the same 8 MiB to work in on every system, whatever stack the main thread was given
// (Windows gives it 1 MiB).
std::expected<AppConfig, std::string> load_config_on_context_thread() {
    std::expected<AppConfig, std::string> result = std::unexpected(std::string());
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackSize);
    pthread_t thread;
    int error = pthread_create(
        &thread, &attributes,
        [](void* out) -> void* {
            *static_cast<std::expected<AppConfig, std::string>*>(out) = load_app_config();
            return nullptr;
        },
        &result);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        stop(std::string("unable to create thread with 8MiB stack: ") +
             system::os_error_text(error));
    }
    pthread_join(thread, nullptr);
    return result;
}

}  // namespace

void run_shell(const BuildSettings& settings, std::function<void(App&)> after_setup,
               const StepHook& on_step) {
    choose_engine_rendering();
    AppBuilder builder;
    builder.on_step(on_step);
    register_facilities(builder);
    builder.setup([&settings, &after_setup](App& app) {
        Result done = setup_shell(app, settings);
        if (done && after_setup) {
            after_setup(app);
        }
        return done;
    });

    auto config = load_config_on_context_thread();
    if (!config) {
        stop(config.error());
    }
    // Everything the development copy keeps (picks, website data, its instance on the bus,
    // the office profile) goes by its own names, so it never reads or changes the product's.
    if (settings.development) {
        config->identifier += kDevelopmentIdentifierSuffix;
        atelier::use_office_profile(std::string(atelier::kOfficeProfileName) +
                                    std::string(kDevelopmentIdentifierSuffix));
    }
    if (on_step) {
        on_step("config");
    }
    if (Result ran = builder.run(std::move(*config)); !ran) {
        stop("error while running Orvanel: " + ran.error());
    }
    end_process(0);
}

}  // namespace orvanel::shell
