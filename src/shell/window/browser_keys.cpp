#include "shell/window/browser_keys.h"

#include "shell/owners.h"
#include "shell/window/browser_key_table.h"

namespace orvanel::shell {

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find)
    : window_(window), view_(view), find_(find) {
    // After the window's own handling: a key reaches this point only when the page saw it and
    // did not keep it (the web view hands unhandled keys back to its window), or when a widget
    // of the window's own, such as the find bar, let it through.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_before_page), this);
    g_signal_connect(view, "print", G_CALLBACK(on_print), this);
}

BrowserKeys::~BrowserKeys() {
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

gboolean BrowserKeys::on_key_before_page(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<BrowserKeys*>(self)->run(event, true);
}

gboolean BrowserKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<BrowserKeys*>(self)->run(event, false);
}

// The page's window.print(): the same dialog as Ctrl+P, over this window.
gboolean BrowserKeys::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    static_cast<BrowserKeys*>(self)->print(operation);
    return TRUE;
}

bool BrowserKeys::run(const GdkEventKey* event, bool before_page) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    auto command = browser_command({.keysym = event->keyval,
                                    .control = (modifiers & GDK_CONTROL_MASK) != 0,
                                    .shift = (modifiers & GDK_SHIFT_MASK) != 0,
                                    .alt = (modifiers & GDK_MOD1_MASK) != 0});
    if (!command || taken_before_page(*command) != before_page) {
        return false;
    }
    switch (*command) {
        case BrowserCommand::reload:
            webkit_web_view_reload(view_);
            break;
        case BrowserCommand::reload_bypassing_cache:
            webkit_web_view_reload_bypass_cache(view_);
            break;
        case BrowserCommand::zoom_in:
        case BrowserCommand::zoom_out:
            webkit_web_view_set_zoom_level(view_,
                                           zoom_step(webkit_web_view_get_zoom_level(view_),
                                                     *command == BrowserCommand::zoom_in ? 1 : -1));
            break;
        case BrowserCommand::zoom_reset:
            webkit_web_view_set_zoom_level(view_, 1.0);
            break;
        case BrowserCommand::find:
            find_.open();
            break;
        case BrowserCommand::print:
            print(adopt(webkit_print_operation_new(view_)).get());
            break;
        case BrowserCommand::back:
            webkit_web_view_go_back(view_);
            break;
        case BrowserCommand::forward:
            webkit_web_view_go_forward(view_);
            break;
    }
    return true;
}

// The system's print dialog, modal over the window; printing goes on after it closes.
void BrowserKeys::print(WebKitPrintOperation* operation) {
    webkit_print_operation_run_dialog(operation, window_);
}

}  // namespace orvanel::shell
