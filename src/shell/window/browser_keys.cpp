#include "shell/window/browser_keys.h"

#include "shell/config/embedded.h"
#include "shell/owners.h"
#include "shell/window/frame_scripts.h"

namespace orvanel::shell {

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find)
    : window_(window),
      view_(view),
      content_(webkit_web_view_get_user_content_manager(view)),
      find_(find) {
    // After the window's own handling: a key reaches this point only when the page saw it and
    // did not keep it (the web view hands unhandled keys back to its window), or when a widget
    // of the window's own, such as the find bar, let it through.
    g_signal_connect_after(window, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view, "print", G_CALLBACK(on_print), this);
    // Its handler can do nothing but go back or forward.
    add_frame_script(content_, kEmbeddedHistoryKeysScript, "historyKeys", on_history_key, this);
}

BrowserKeys::~BrowserKeys() {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
    g_signal_handlers_disconnect_by_data(window_, this);
}

gboolean BrowserKeys::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
    return static_cast<BrowserKeys*>(self)->run(event);
}

// Only the window's own script posts here; it names the command and nothing else.
void BrowserKeys::on_history_key(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                 gpointer self) {
    JSCValue* value = webkit_javascript_result_get_js_value(message);
    if (!jsc_value_is_string(value)) {
        return;
    }
    GCharPtr word(jsc_value_to_string(value));
    if (auto command = history_command(word ? word.get() : "")) {
        static_cast<BrowserKeys*>(self)->run(*command);
    }
}

// The page's window.print(): the same dialog as Ctrl+P, over this window.
gboolean BrowserKeys::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
    static_cast<BrowserKeys*>(self)->print(operation);
    return TRUE;
}

bool BrowserKeys::run(const GdkEventKey* event) {
    const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
    auto command = browser_command({.keysym = event->keyval,
                                    .control = (modifiers & GDK_CONTROL_MASK) != 0,
                                    .shift = (modifiers & GDK_SHIFT_MASK) != 0,
                                    .alt = (modifiers & GDK_MOD1_MASK) != 0});
    if (!command) {
        return false;
    }
    // Should the engine ever hand one of these back from the page, the page's script has
    // already told of it.
    if (told_by_page(*command) && gtk_window_get_focus(window_) == GTK_WIDGET(view_)) {
        return false;
    }
    run(*command);
    return true;
}

void BrowserKeys::run(BrowserCommand command) {
    switch (command) {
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
                                                     command == BrowserCommand::zoom_in ? 1 : -1));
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
}

// The system's print dialog, modal over the window; printing goes on after it closes.
void BrowserKeys::print(WebKitPrintOperation* operation) {
    webkit_print_operation_run_dialog(operation, window_);
}

}  // namespace orvanel::shell
