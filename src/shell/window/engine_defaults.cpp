/*
 * Lays the page, find bar and permission prompt in one overlay and builds the helpers around them,
 * in an order their links need.
 */
#include "shell/window/engine_defaults.h"

namespace orvanel::shell {

EngineDefaults::EngineDefaults(GtkWindow* window, WebKitWebView* view, const std::string& page_url,
                               const WindowTexts& texts, EngineDefaultsSettings settings)
    : overlay_(GTK_OVERLAY(gtk_overlay_new())) {
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(view));
    find_ = std::make_unique<FindBar>(overlay_, view, texts);
    // The keys keep a reference to the bar, so it is made before them and, members going in
    // reverse, destroyed after.
    keys_ = std::make_unique<BrowserKeys>(window, view, *find_);
    prompt_ = std::make_unique<PermissionPrompt>(overlay_, view, page_url, texts,
                                                 std::move(settings.permissions));
    notifications_ =
        std::make_unique<DesktopNotifications>(window, view, std::move(settings.sender));
}

}  // namespace orvanel::shell
