// The window with its web view, and the WebKit side of its rules. What the rules decide comes
// from the setup (window_rules.h); this file only asks them at the right moments.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/ipc/job_events.h"
#include "shell/owners.h"
#include "shell/window/engine_defaults.h"
#include "shell/window/page_recovery.h"
#include "shell/window/window_texts.h"

namespace orvanel::shell {

struct WindowRules {
    // True when `url` may load in the window; anything else is handed off.
    std::function<bool(const std::string& url)> allows_navigation;
    // Gives an address to the system's default handler (refused navigations, new windows).
    std::function<void(const std::string& url)> hand_off;
};

struct WindowSettings {
    std::string label;
    std::string title;
    int width = 0;  // inner size in logical pixels
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::string first_url;
    std::string user_agent;
    std::string page_script;    // top frame, at document start, on every page
    std::string ipc_script;     // the same, after it: the IPC object
    std::string bridge_script;  // the same, last, in the IPC channel's own script world
    // Connects the IPC channel to the window's content manager and view, before the first load.
    std::function<void(WebKitUserContentManager*, WebKitWebView*)> connect_ipc;
    std::vector<GObjectPtr<GdkPixbuf>> icons;
    // The desktop application the window belongs to (borrowed; may be null). The window
    // joins it before it shows, so the desktop knows it by the application's identifier.
    GtkApplication* application = nullptr;
    bool mock_capture_devices = false;
    // The engine's web inspector: "Inspect Element" in the page's context menu, and Ctrl+Shift+I
    // or F12. The development copy only.
    bool developer_tools = false;
    WindowRules rules;
    // What the window's own widgets and pages say, in the user's language.
    const WindowTexts* texts = &window_texts({});
    // The permission prompt and who asks it, the notifications' sender.
    EngineDefaultsSettings defaults;
};

class MainWindow {
  public:
    // Creates the window, shows it and starts loading the first page.
    static std::expected<std::unique_ptr<MainWindow>, std::string> create(WebKitWebContext* context,
                                                                          WindowSettings settings);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    const std::string& label() const { return settings_.label; }
    GtkWindow* gtk_window() const { return window_.get(); }
    WebKitWebView* web_view() const { return web_view_.get(); }
    // The page URL recorded when the main frame last committed a load. Unlike the live URI it
    // never shows the target of a redirect that has not committed yet.
    const std::string& committed_url() const { return committed_url_; }

    // The events of the long jobs the page shown now started; a new document starts afresh.
    JobEvents& job_events() const { return *job_events_; }

  private:
    explicit MainWindow(WindowSettings settings) : settings_(std::move(settings)) {}
    void build(WebKitWebContext* context);
    void configure_settings();

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*,
                                     WebKitPolicyDecisionType, gpointer self);
    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* failing_uri,
                                   GError*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);

    bool decide_navigation(WebKitPolicyDecision* decision);
    bool decide_other_scheme(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                             const std::string& url);
    bool decide_response(WebKitPolicyDecision* decision);
    bool started_by_page(WebKitURIRequest* request) const;
    bool may_hand_off(WebKitNavigationAction* action) const;
    bool undecided_hand_off(const std::string& url) const;
    void refuse(WebKitPolicyDecision* decision, const std::string& url, bool hand_off);
    // Gives a refused address to the system, or drops it (and says so) when neither the user nor
    // the page shown asked for it.
    void hand_off_refused(const std::string& url, bool hand_off) const;
    // The window a page asked for never opens; its address may go to the system instead.
    void hand_off_new_window(WebKitNavigationAction* action) const;

    WindowSettings settings_;
    GObjectPtr<GtkWindow> window_;
    GObjectPtr<WebKitWebView> web_view_;
    std::string committed_url_;
    // Navigations let through to be decided by their response, with whether their refusal may
    // reach the system; the newest last, a few at most.
    std::deque<std::pair<std::string, bool>> undecided_;
    std::shared_ptr<JobEvents> job_events_ = JobEvents::create();
    std::unique_ptr<PageRecovery> recovery_;  // the engine's end, the site's silence
    std::unique_ptr<EngineDefaults> defaults_;
};

}  // namespace orvanel::shell
