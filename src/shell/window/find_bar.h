// Find in page: a bar over the page's top right corner, as browsers have it, on the engine's
// find controller. Enter finds the next match, Shift+Enter the previous one, Escape closes;
// every match is highlighted, and the bar says when there is none.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/owners.h"
#include "shell/window/window_texts.h"

namespace orvanel::shell {

class FindBar {
  public:
    FindBar(GtkOverlay* overlay, WebKitWebView* view, const WindowTexts& texts);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Shows the bar with its text selected, or selects it again when the bar is open.
    void open();

  private:
    static void on_changed(GtkSearchEntry*, gpointer self);
    static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_found(WebKitFindController*, guint count, gpointer self);
    static void on_not_found(WebKitFindController*, gpointer self);

    void search();
    void step(bool backwards);
    void close();

    WebKitWebView* view_;  // borrowed
    // Kept: a destroyed view lets go of its controller before the bar goes.
    GObjectPtr<WebKitFindController> finder_;
    const WindowTexts& texts_;
    GtkRevealer* revealer_ = nullptr;  // owned by the overlay
    GtkEntry* entry_ = nullptr;
    GtkLabel* status_ = nullptr;
};

}  // namespace orvanel::shell
