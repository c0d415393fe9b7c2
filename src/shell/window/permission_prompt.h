// The engine's prompt for permissions, which WebKitGTK leaves to its embedder: a bar over the
// page that names the asking site and offers Allow and Block. It takes the keyboard's focus
// while it asks, so that a screen reader says the question, and gives it back to the page. What is
// asked, and what a query learns, comes from the window's rules (site_permissions.h).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <functional>
#include <set>
#include <string>

#include "shell/owners.h"
#include "shell/window/site_permissions.h"
#include "shell/window/window_texts.h"

namespace orvanel::shell {

struct PermissionRules {
    // What a request of `kind` gets while `page_url` is the top-level page.
    std::function<PermissionAnswer(PermissionKind kind, const std::string& page_url,
                                   bool granted_before)>
        answer;
    // What a query of `kind` from a document of `asking_origin` learns.
    std::function<PermissionState(PermissionKind kind, const std::string& page_url,
                                  const std::string& asking_origin, bool granted_before)>
        state;
};

class PermissionPrompt {
  public:
    // Puts the (hidden) bar over the page in `overlay` and answers the view's requests and
    // queries. `page_url` is the window's committed page, read at each request.
    PermissionPrompt(GtkOverlay* overlay, WebKitWebView* view, const std::string& page_url,
                     const WindowTexts& texts, PermissionRules rules);
    ~PermissionPrompt();
    PermissionPrompt(const PermissionPrompt&) = delete;
    PermissionPrompt& operator=(const PermissionPrompt&) = delete;

  private:
    struct Pending {
        GObjectPtr<WebKitPermissionRequest> request;
        PermissionKind kind;
        std::string origin;  // of the page that asked
    };

    static gboolean on_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean on_query(WebKitWebView*, WebKitPermissionStateQuery*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
    static void on_process_ended(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static void on_response(GtkInfoBar*, gint response, gpointer self);
    static void on_user_activation(WebKitUserContentManager*, WebKitJavascriptResult* in_top,
                                   gpointer self);

    bool granted_before(PermissionKind kind, const std::string& origin) const;
    void ask(Pending pending);
    void show_first();
    // Whether the keyboard's focus is in the bar.
    bool holds_focus() const;
    void answer_first(bool allow);
    void block_all();

    WebKitWebView* view_;  // borrowed: the window owns it and outlives the prompt
    const std::string& page_url_;
    const WindowTexts& texts_;
    PermissionRules rules_;
    GtkRevealer* revealer_ = nullptr;  // owned by the overlay
    GtkInfoBar* bar_ = nullptr;
    GtkLabel* question_ = nullptr;
    GtkWidget* block_ = nullptr;
    std::deque<Pending> pending_;
    // The origins the engine keeps a notification grant for until its page process ends.
    std::set<std::string> notifications_granted_;
    // Whether the user's last press or key went to the top frame (user_activation.js).
    bool acted_in_top_ = true;
};

}  // namespace orvanel::shell
