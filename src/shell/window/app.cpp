#include "shell/window/app.h"

#include <gtk/gtk.h>

#include "base/languages.h"
#include "shell/ipc/transport.h"
#include "shell/window/local_pages.h"
#include "shell/window/main_window.h"

namespace orvanel::shell {
namespace {

// The per-user data folders take the application's identifier as their name.
WebKitWebContext* new_web_context(const AppConfig& config) {
    gchar* data = g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), nullptr);
    gchar* cache = g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr);
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data, "base-cache-directory", cache, nullptr);
    gchar* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager), cookies,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    g_free(cookies);
    g_free(cache);
    g_free(data);
    register_local_pages(context, config.csp);
    // Pages learn the desktop's languages (navigator.language, Accept-Language) even where the
    // system has no compiled locale for them.
    std::vector<std::string> languages = preferred_languages();
    if (!languages.empty()) {
        std::vector<const gchar*> list;
        for (const std::string& language : languages) {
            list.push_back(language.c_str());
        }
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, list.data());
    }
    return context;
}

void quit_event_loop(GtkWidget*, gpointer) {
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

}  // namespace

App::App(AppConfig config) : config_(std::move(config)), web_context_(new_web_context(config_)) {
    manifest_ = config_.permissions;
    manifest_.insert(manifest_.end(), config_.facility_permissions.begin(),
                     config_.facility_permissions.end());
    register_ipc_transport(web_context_, *this);
}

App::~App() {
    windows_.clear();
    g_clear_object(&web_context_);
}

Result App::add_facility(const Facility& facility) {
    if (Result started = facility.start(*this); !started) {
        return std::unexpected(facility.name + ": " + started.error());
    }
    facilities_.push_back(facility.name);
    return {};
}

void App::open_with_default_handler(const std::string& url) const {
    if (opener_ && !url.empty()) {
        opener_(url);
    }
}

void App::add_ipc_command(IpcCommand command) {
    for (IpcCommand& known : ipc_commands_) {
        if (known.name == command.name) {
            known = std::move(command);
            return;
        }
    }
    ipc_commands_.push_back(std::move(command));
}

const IpcCommand* App::ipc_command(std::string_view name) const {
    for (const IpcCommand& command : ipc_commands_) {
        if (command.name == name) {
            return &command;
        }
    }
    return nullptr;
}

std::vector<std::string> App::commands_carrying_bytes() const {
    std::vector<std::string> names;
    for (const IpcCommand& command : ipc_commands_) {
        if (command.carries_bytes) {
            names.push_back(command.name);
        }
    }
    return names;
}

MainWindow& App::add_window(std::unique_ptr<MainWindow> window) {
    g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(quit_event_loop), nullptr);
    windows_.push_back(std::move(window));
    return *windows_.back();
}

MainWindow* App::window(std::string_view label) const {
    for (const auto& window : windows_) {
        if (window->label() == label) {
            return window.get();
        }
    }
    return nullptr;
}

MainWindow* App::window_showing(WebKitWebView* view) const {
    for (const auto& window : windows_) {
        if (view && window->web_view() == view) {
            return window.get();
        }
    }
    return nullptr;
}

AppBuilder& AppBuilder::facility(Facility facility) {
    facilities_.push_back(std::move(facility));
    return *this;
}

AppBuilder& AppBuilder::commands(CommandSet commands) {
    commands_.push_back(std::move(commands));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

Result AppBuilder::run(AppConfig config) {
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("cannot open the display");
    }
    g_set_prgname(config.executable.c_str());
    g_set_application_name(config.product_name.c_str());
    // The application lives until the process ends, which never tears it down: the end comes
    // at once (end_process), whatever jobs or windows still hold.
    App& app = *new App(std::move(config));
    for (const CommandSet& add : commands_) {
        add(app);
    }
    for (const Facility& facility : facilities_) {
        if (Result started = app.add_facility(facility); !started) {
            return started;
        }
    }
    if (setup_) {
        if (Result done = setup_(app); !done) {
            return done;
        }
    }
    gtk_main();
    return {};
}

}  // namespace orvanel::shell
