// The browser keys of the window (browser_key_table.h), for the keys the page saw and left
// alone, and the print dialog for both Ctrl+P and the page's window.print(). Alt+Left and
// Alt+Right are heard in the page, in every frame (history_keys.js, frame_scripts.h), by a script
// whose message handler can only go back or forward.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window/browser_key_table.h"
#include "shell/window/find_bar.h"

namespace orvanel::shell {

class BrowserKeys {
  public:
    // `find` is the window's find bar; the three outlive the keys.
    BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find);
    ~BrowserKeys();
    BrowserKeys(const BrowserKeys&) = delete;
    BrowserKeys& operator=(const BrowserKeys&) = delete;

  private:
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* message,
                               gpointer self);
    static gboolean on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self);

    // Runs the key's command when it has one that is the window's to run.
    bool run(const GdkEventKey* event);
    void run(BrowserCommand command);
    void print(WebKitPrintOperation* operation);

    GtkWindow* window_;  // borrowed
    WebKitWebView* view_;
    WebKitUserContentManager* content_;  // the view's
    FindBar& find_;
};

}  // namespace orvanel::shell
