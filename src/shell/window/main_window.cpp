#include "shell/window/main_window.h"

#include <ranges>

#include "base/url.h"
#include "shell/config/local_address.h"
#include "shell/main_thread.h"
#include "shell/window/ipc_channel.h"
#include "shell/window/window_rules.h"

namespace orvanel::shell {
namespace {

bool has_scheme(const std::string& url, std::initializer_list<std::string_view> schemes) {
    for (std::string_view scheme : schemes) {
        if (url.size() >= scheme.size() &&
            g_ascii_strncasecmp(url.c_str(), scheme.data(), scheme.size()) == 0) {
            return true;
        }
    }
    return false;
}

bool is_web_scheme(const std::string& url) {
    return has_scheme(url, {"http:", "https:", "data:", "blob:"});
}

// Local addresses the engine could load by itself if a navigation to them were let through.
bool engine_loads_locally(const std::string& url) {
    return has_scheme(url, {"file:", "resource:"});
}

bool same_origin_text(const char* a, const std::string& b) {
    auto first = Url::parse(a);
    auto second = Url::parse(b);
    return first && second && first->same_origin(*second);
}

// The keys that open the web inspector in the browsers authors know.
bool opens_inspector(const GdkEventKey* event) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    if (event->keyval == GDK_KEY_F12 && modifiers == 0) {
        return true;
    }
    return (event->keyval == GDK_KEY_I || event->keyval == GDK_KEY_i) &&
           modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
}

// Navigations whose action shows the user or the page meant to leave the page.
bool is_departure(WebKitNavigationType type) {
    return type == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
           type == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
           type == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
}

}  // namespace

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(
    WebKitWebContext* context, WindowSettings settings) {
    assert_main_thread();
    if (!context) {
        return std::unexpected("no web context to create the window in");
    }
    std::unique_ptr<MainWindow> window(new MainWindow(std::move(settings)));
    window->build(context);
    if (!window->window_ || !window->web_view_) {
        return std::unexpected("the window or its web view could not be created");
    }
    return window;
}

MainWindow::~MainWindow() {
    assert_main_thread();
    if (web_view_) {
        g_signal_handlers_disconnect_by_data(web_view_.get(), this);
    }
    if (window_) {
        // A window that is still open goes with its owner: nothing half-built stays on screen.
        gtk_widget_destroy(GTK_WIDGET(window_.get()));
    }
}

void MainWindow::build(WebKitWebContext* context) {
    auto content = adopt(webkit_user_content_manager_new());
    // The window's own page script, and the IPC object every window of the program gets.
    for (const std::string& source : {settings_.page_script, settings_.ipc_script}) {
        GlibOwner<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), script.get());
    }
    if (!settings_.bridge_script.empty()) {
        GlibOwner<WebKitUserScript, webkit_user_script_unref> bridge(
            webkit_user_script_new_for_world(
                settings_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kIpcWorld, nullptr, nullptr));
        webkit_user_content_manager_add_script(content.get(), bridge.get());
    }

    // A new widget starts with a floating reference; sinking it makes that reference ours.
    web_view_ = adopt(WEBKIT_WEB_VIEW(
        g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content.get(), nullptr))));
    WebKitWebView* view = web_view_.get();
    configure_settings();
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "create", G_CALLBACK(on_create), this);
    recovery_ = std::make_unique<PageRecovery>(view, *settings_.texts);
    if (settings_.connect_ipc) {
        settings_.connect_ipc(content.get(), view);
    }
    // The load starts the web process, which takes longer to come up than everything below:
    // it comes up beside the window's making instead of after it. The handlers the rest adds
    // to the view are all there before the event loop runs and the engine reports anything.
    webkit_web_view_load_uri(view, settings_.first_url.c_str());

    // GTK owns its top-level windows; the window keeps a reference of its own.
    window_ = retain(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
    GtkWindow* window = window_.get();
    if (settings_.application) {
        gtk_window_set_application(window, settings_.application);
    }
    gtk_window_set_title(window, settings_.title.c_str());
    gtk_window_set_default_size(window, settings_.width, settings_.height);
    GlibOwner<GList, g_list_free> icons;
    for (const GObjectPtr<GdkPixbuf>& icon : settings_.icons) {
        icons.reset(g_list_append(icons.release(), icon.get()));
    }
    gtk_window_set_icon_list(window, icons.get());
    // The web view fills the window, so its minimum is the window's minimum inner size.
    gtk_widget_set_size_request(GTK_WIDGET(view), settings_.min_width, settings_.min_height);
    defaults_ = std::make_unique<EngineDefaults>(window, view, committed_url_, *settings_.texts,
                                                 std::move(settings_.defaults));
    gtk_container_add(GTK_CONTAINER(window), defaults_->content());
    if (settings_.developer_tools) {
        // Before the web view sees the key, so a page cannot keep the inspector shut.
        g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
    }

    gtk_widget_show_all(GTK_WIDGET(window));
}

void MainWindow::configure_settings() {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view_.get());
    webkit_settings_set_user_agent(settings, settings_.user_agent.c_str());
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, settings_.mock_capture_devices);
    webkit_settings_set_enable_developer_extras(settings, settings_.developer_tools);
    // Every window.open reaches the new-window rule, which decides on the user gesture itself
    // (the engine's own popup blocking would decide out of sight).
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    // Measured with the start-up benchmark on a software renderer: compositing kept a core
    // busy while the page sat idle and cost a third more memory, and the site needs no 3D.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            return window->decide_navigation(decision);
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            window->hand_off_new_window(webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return window->decide_response(decision);
    }
    return FALSE;
}

// Frame loads reach this point too, and the action cannot tell them from the main frame. A
// cross-origin iframe of the site must keep loading, so only what is surely a departure of the
// page is refused here; everything else is checked when the main frame's response arrives.
bool MainWindow::decide_navigation(WebKitPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    std::string url = webkit_uri_request_get_uri(request);
    if (settings_.rules.allows_navigation(url)) {
        return FALSE;
    }
    if (!is_web_scheme(url)) {
        return decide_other_scheme(decision, action, url);
    }
    if (is_departure(webkit_navigation_action_get_navigation_type(action)) &&
        started_by_page(request)) {
        refuse(decision, url, may_hand_off(action));
        return TRUE;
    }
    // What the action tells of who asked is gone by the time the response arrives.
    constexpr std::size_t kRemembered = 16;
    undecided_.emplace_back(url, may_hand_off(action));
    if (undecided_.size() > kRemembered) {
        undecided_.pop_front();
    }
    return FALSE;
}

// A mail, file-share or other non-web address carries no referrer and the action names no frame,
// so without a click who asked for it cannot be told here. The engine is let to try it instead:
// in a frame the try fails quietly inside the page, while the main frame's try fails as an
// address the window cannot show (on_load_failed), and only the site's own page moves the main
// frame without a click (a frame of another site needs one to move it). The price falls on the
// site's own click-less request: like any departure it stops the page's loads in flight and
// runs its beforeunload handlers.
bool MainWindow::decide_other_scheme(WebKitPolicyDecision* decision, WebKitNavigationAction* action,
                                     const std::string& url) {
    if (webkit_navigation_action_is_user_gesture(action)) {
        refuse(decision, url, true);
    } else if (engine_loads_locally(url)) {
        refuse(decision, url, false);
    } else {
        g_message(
            "left %.200s to fail in its frame: without a click only the site's page hands it "
            "to the desktop",
            url.c_str());
        webkit_policy_decision_use(decision);
    }
    return TRUE;
}

bool MainWindow::decide_response(WebKitPolicyDecision* decision) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        return FALSE;
    }
    std::string url =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (settings_.rules.allows_navigation(url)) {
        return FALSE;
    }
    refuse(decision, url, undecided_hand_off(url));
    return TRUE;
}

// A link or form of the top-level page sends that page's origin as referrer; one inside a
// cross-origin frame sends the frame's, or none at all when the frame's policy says so, which
// therefore counts as somebody else's.
bool MainWindow::started_by_page(WebKitURIRequest* request) const {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer && same_origin_text(referrer, committed_url_);
}

// A frame of another site may try to move the whole window (top.location) by script alone;
// handing that to the desktop would open the browser without the user having asked. The user's
// click, or the site's own page, may.
bool MainWindow::may_hand_off(WebKitNavigationAction* action) const {
    return webkit_navigation_action_is_user_gesture(action) ||
           started_by_page(webkit_navigation_action_get_request(action));
}

bool MainWindow::undecided_hand_off(const std::string& url) const {
    for (const auto& [undecided_url, handed_off] : std::ranges::reverse_view(undecided_)) {
        if (undecided_url == url) {
            return handed_off;
        }
    }
    return false;
}

void MainWindow::refuse(WebKitPolicyDecision* decision, const std::string& url, bool hand_off) {
    webkit_policy_decision_ignore(decision);
    hand_off_refused(url, hand_off);
}

void MainWindow::hand_off_refused(const std::string& url, bool hand_off) const {
    if (hand_off) {
        settings_.rules.hand_off(url);
        return;
    }
    // Cut short: a data: address can be as long as a file.
    g_message("dropped the hand-off of %.200s: no click and not the site's page", url.c_str());
}

void MainWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    const bool own_page = window->recovery_->on_load_changed(event);
    if (event == WEBKIT_LOAD_COMMITTED) {
        const char* uri = webkit_web_view_get_uri(view);
        // The page standing in for a failed one shows the failed address, but it is a local
        // page, which may call nothing.
        window->committed_url_ = own_page ? local_page_url("/recovery.html") : uri ? uri : "";
        window->undecided_.clear();
        window->job_events_->new_page();
    }
}

// A main-frame load the action let through that fails before any response (an unreachable
// host): when the rule would have refused it, hand it off and keep the current page instead
// of showing an error page.
gboolean MainWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, const gchar* failing_uri,
                                    GError* error, gpointer self) {
    auto* window = static_cast<MainWindow*>(self);
    std::string url = failing_uri ? failing_uri : "";
    if (window->settings_.rules.allows_navigation(url)) {
        return window->recovery_->take_failure(url, error);
    }
    if (!is_web_scheme(url) &&
        g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI)) {
        // The main frame's own try at a non-web address let through without a click.
        window->hand_off_refused(url, true);
        return TRUE;
    }
    if (error->domain == WEBKIT_POLICY_ERROR ||
        g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;
    }
    window->hand_off_refused(url, window->undecided_hand_off(url));
    return TRUE;
}

// A scripted window.open arrives here rather than as a policy decision. Returning no view
// refuses the window.
GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
    static_cast<MainWindow*>(self)->hand_off_new_window(action);
    return nullptr;
}

void MainWindow::hand_off_new_window(WebKitNavigationAction* action) const {
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && new_window_handed_off(uri, webkit_navigation_action_is_user_gesture(action))) {
        settings_.rules.hand_off(uri);
    }
}

gboolean MainWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (!opens_inspector(event)) {
        return FALSE;
    }
    auto* window = static_cast<MainWindow*>(self);
    webkit_web_inspector_show(webkit_web_view_get_inspector(window->web_view_.get()));
    return TRUE;
}

}  // namespace orvanel::shell
