// What the engine on Windows gives its window by default and WebKitGTK leaves to the embedder:
// the permission prompt, desktop notifications, the browser keys with find in page and
// printing. Built once with the window, around its web view.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/window/browser_keys.h"
#include "shell/window/find_bar.h"
#include "shell/window/notifications.h"
#include "shell/window/permission_prompt.h"
#include "shell/window/window_texts.h"

namespace orvanel::shell {

struct EngineDefaultsSettings {
    PermissionRules permissions;
    NotificationSender sender;
};

class EngineDefaults {
  public:
    // `page_url` is the window's committed page; the window, the view, it and `texts` outlive
    // these.
    EngineDefaults(GtkWindow* window, WebKitWebView* view, const std::string& page_url,
                   const WindowTexts& texts, EngineDefaultsSettings settings);

    // The view with the prompt and the find bar over it: what the window holds.
    GtkWidget* content() const { return GTK_WIDGET(overlay_); }

  private:
    GtkOverlay* overlay_;  // owned by the window once added
    std::unique_ptr<FindBar> find_;
    std::unique_ptr<BrowserKeys> keys_;
    std::unique_ptr<PermissionPrompt> prompt_;
    std::unique_ptr<DesktopNotifications> notifications_;
};

}  // namespace orvanel::shell
