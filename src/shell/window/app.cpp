#include "shell/window/app.h"

#include <gtk/gtk.h>

#include "base/languages.h"
#include "shell/main_thread.h"
#include "shell/window/local_pages.h"
#include "shell/window/main_window.h"
#include "system/user_folders.h"

namespace orvanel::shell {
namespace {

// Each refusal is logged so that whoever wonders why a link saved nothing can see it; the address
// is cut short because a data: address can be as long as the file.
void cancel_download(WebKitWebContext*, WebKitDownload* download, gpointer) {
    const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
    g_message("refused the engine's download of %.200s", uri ? uri : "");
    webkit_download_cancel(download);
}

// The per-user data folders take the application's identifier as their name; the data folder
// follows the same rule as the folder scope's store (without one, start-up stops there).
GObjectPtr<WebKitWebContext> new_web_context(const AppConfig& config) {
    GCharPtr data(g_strdup(system::app_data_folder(config.identifier).value_or("").c_str()));
    GCharPtr cache(g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr));
    auto manager = adopt(webkit_website_data_manager_new(
        "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
    GCharPtr cookies(g_build_filename(data.get(), "cookies.sqlite", nullptr));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    auto owned = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* context = owned.get();
    register_local_pages(context, config.csp);
    // Pages learn the desktop's languages (navigator.language, Accept-Language) even where the
    // system has no compiled locale for them.
    std::vector<std::string> languages = preferred_languages();
    if (!languages.empty()) {
        std::vector<const gchar*> list;
        list.reserve(languages.size() + 1);
        for (const std::string& language : languages) {
            list.push_back(language.c_str());
        }
        list.push_back(nullptr);
        webkit_web_context_set_preferred_languages(context, list.data());
    }
    // The site saves files through its own download command, into folders the user picked; the
    // engine's downloads (attachments, <a download>, also from a third-party frame) would write
    // where nobody chose, so each one is cancelled before its destination is even decided.
    g_signal_connect(context, "download-started", G_CALLBACK(cancel_download), nullptr);
    return owned;
}

void quit_event_loop(GtkWidget*, gpointer) {
    if (gtk_main_level() > 0) {
        gtk_main_quit();
    }
}

// Another start of the program asked this copy to show itself.
void present_main_window(GApplication*, gpointer data) {
    if (MainWindow* window = static_cast<App*>(data)->window()) {
        gtk_window_present(window->gtk_window());
    }
}

// The first copy of the program owns the identifier on the session bus and gets the
// application; a later copy activates the first one instead and gets none. Without a session
// bus every copy is the first.
std::expected<GObjectPtr<GtkApplication>, std::string> claim_single_instance(
    const std::string& identifier, const std::string& startup_id) {
    if (!g_application_id_is_valid(identifier.c_str())) {
        return std::unexpected("\"" + identifier + "\" is no application identifier");
    }
    auto application = adopt(gtk_application_new(identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* as_application = G_APPLICATION(application.get());
    GErrorPtr error;
    if (!g_application_register(as_application, nullptr, out(error))) {
        return std::unexpected(std::string("cannot register as ") + identifier + ": " +
                               error->message);
    }
    if (!g_application_get_is_remote(as_application)) {
        return application;
    }
    // GTK took the launcher's startup notification for itself when it opened the display; the
    // activation carries it on to the running copy, whose window then completes it.
    if (!startup_id.empty()) {
        g_setenv("DESKTOP_STARTUP_ID", startup_id.c_str(), TRUE);
    }
    // Running a remote application sends the activation, waits until it has left (it must,
    // before this process ends) and lets go of the bus name watch, so that dropping the object
    // does not make GLib warn that it never unregistered from D-Bus.
    g_application_run(as_application, 0, nullptr);
    return GObjectPtr<GtkApplication>();
}

// Every permission identifier the sets may name: the program's own and the facilities'.
std::vector<CommandPermission> manifest_of(const AppConfig& config) {
    std::vector<CommandPermission> manifest = config.permissions;
    manifest.insert(manifest.end(), config.facility_permissions.begin(),
                    config.facility_permissions.end());
    return manifest;
}

}  // namespace

App::App(AppConfig config)
    : config_(std::move(config)),
      web_context_(new_web_context(config_)),
      router_(manifest_of(config_), folder_scope_) {}

// The window goes before the web context it shows pages of.
App::~App() {
    window_.reset();
}

Result App::add_facility(const Facility& facility) {
    assert_main_thread();
    if (Result started = facility.start(*this); !started) {
        return std::unexpected(facility.name + ": " + started.error());
    }
    return {};
}

void App::open_with_default_handler(const std::string& url) const {
    if (opener_ && !url.empty()) {
        opener_(url);
    }
}

IpcRouter& App::router() {
    assert_main_thread();
    return router_;
}

const IpcRouter& App::router() const {
    assert_main_thread();
    return router_;
}

void App::set_application(GObjectPtr<GtkApplication> application) {
    assert_main_thread();
    application_ = std::move(application);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(present_main_window), this);
}

void App::release_instance() const {
    GDBusConnection* bus =
        application_ ? g_application_get_dbus_connection(G_APPLICATION(application_.get()))
                     : nullptr;
    if (!bus) {
        return;
    }
    GlibOwner<GVariant, g_variant_unref> released(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
        g_variant_new("(s)", config_.identifier.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr));
}

MainWindow& App::set_window(std::unique_ptr<MainWindow> window) {
    assert_main_thread();
    g_signal_connect(window->gtk_window(), "destroy", G_CALLBACK(quit_event_loop), nullptr);
    window_ = std::move(window);
    return *window_;
}

MainWindow* App::window() const {
    assert_main_thread();
    return window_.get();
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

AppBuilder& AppBuilder::on_step(StepHook hook) {
    on_step_ = std::move(hook);
    return *this;
}

void AppBuilder::step(std::string_view name) const {
    if (on_step_) {
        on_step_(name);
    }
}

Result AppBuilder::run(AppConfig config) {
    // GTK derives the windows' class (WM_CLASS "Orvanel", what the desktop entry's
    // StartupWMClass names) from the program name as it starts, so the name comes first.
    g_set_prgname(config.executable.c_str());
    const char* startup_id = g_getenv("DESKTOP_STARTUP_ID");
    std::string launcher_startup_id = startup_id ? startup_id : "";
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected("cannot open the display");
    }
    g_set_application_name(config.product_name.c_str());
    // Before any facility starts: a second copy must not read or write the user's state (the
    // folder scope would be saved by two processes, the last one winning).
    auto instance = claim_single_instance(config.identifier, launcher_startup_id);
    if (!instance) {
        return std::unexpected(instance.error());
    }
    if (!*instance) {
        return {};
    }
    step("instance");
    // The application lives until the process ends, which never tears it down: the end comes
    // at once (end_process), whatever jobs or windows still hold.
    App& app = *new App(std::move(config));
    app.set_application(std::move(*instance));
    step("context");
    for (const CommandSet& add : commands_) {
        if (Result added = add(app); !added) {
            return added;
        }
    }
    for (const Facility& facility : facilities_) {
        if (Result started = app.add_facility(facility); !started) {
            return started;
        }
        step("facility:" + facility.name);
    }
    step("facilities");
    if (setup_) {
        if (Result done = setup_(app); !done) {
            return done;
        }
    }
    gtk_main();
    return {};
}

}  // namespace orvanel::shell
