// The window layer's application: the facilities it switched on, the call router (commands and
// permission sets), the folder scope, the window, and the builder that brings it up and runs its
// event loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scope/folder_scope.h"
#include "shell/config/app_config.h"
#include "shell/ipc/router.h"
#include "shell/owners.h"

namespace orvanel::shell {

class App;
class MainWindow;

using Result = std::expected<void, std::string>;

// A facility the site or the shell uses (opener, dialog, file system, ...), started when the
// application is built or from the setup hook.
struct Facility {
    std::string name;
    std::function<Result(App&)> start;
};

// Hands an address to the system's default handler; the outcome is not reported.
using Opener = std::function<void(const std::string& url)>;

using SetupHook = std::function<Result(App&)>;

// Told the name of each step of the start as it is reached, for a copy that measures it (or a
// test copy that watches the order).
using StepHook = std::function<void(std::string_view step)>;

// Adds a set of IPC commands to the application.
using CommandSet = std::function<Result(App&)>;

// Lives on the main thread: the members that register, look up or add check it is called there
// (assert_main_thread).
class App {
  public:
    explicit App(AppConfig config);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppConfig& config() const { return config_; }
    // The web context every window shares: the local pages and the per-user data folders.
    WebKitWebContext* web_context() const { return web_context_.get(); }

    // The desktop application this process is the single instance of (null when it runs
    // without one). Windows join it, so the desktop knows them by the identifier.
    GtkApplication* application() const { return application_.get(); }
    // Takes the registered application; a later start of the program activates it, which
    // brings the main window to the front.
    void set_application(GObjectPtr<GtkApplication> application);
    // Gives up being the single instance, so that a copy started now (a restart after an
    // update) becomes the new one instead of handing over to this ending process.
    void release_instance() const;

    // Starts a facility; a failure names it.
    Result add_facility(const Facility& facility);

    void set_opener(Opener opener) { opener_ = std::move(opener); }
    void open_with_default_handler(const std::string& url) const;

    // The commands, the permission sets and the admission of every call (ipc/router.h).
    IpcRouter& router();
    const IpcRouter& router() const;

    // The files and folders the user picked; the file-system commands and the jobs check every
    // path against it.
    scope::FolderScope& folder_scope() { return folder_scope_; }
    const scope::FolderScope& folder_scope() const { return folder_scope_; }
    void set_folder_scope(scope::FolderScope scope) { folder_scope_ = std::move(scope); }

    // Keeps the program's one window; closing it ends the event loop.
    MainWindow& set_window(std::unique_ptr<MainWindow> window);
    // The window, or null before the setup made it.
    MainWindow* window() const;

  private:
    AppConfig config_;
    GObjectPtr<WebKitWebContext> web_context_;
    GObjectPtr<GtkApplication> application_;
    Opener opener_;
    scope::FolderScope folder_scope_;
    IpcRouter router_;  // after the folder scope, which its commands are given
    std::unique_ptr<MainWindow> window_;
};

class AppBuilder {
  public:
    AppBuilder& facility(Facility facility);
    AppBuilder& commands(CommandSet commands);
    AppBuilder& setup(SetupHook hook);
    AppBuilder& on_step(StepHook hook);

    // Builds the application from the configuration and runs it: the command sets, the
    // facilities in the order they were registered, then the setup hook, then the event loop
    // until the window closes. When the program already runs, hands over to that copy instead
    // (its window comes to the front) and returns at once, having started nothing.
    Result run(AppConfig config);

  private:
    void step(std::string_view name) const;

    std::vector<Facility> facilities_;
    std::vector<CommandSet> commands_;
    SetupHook setup_;
    StepHook on_step_;
};

}  // namespace orvanel::shell
