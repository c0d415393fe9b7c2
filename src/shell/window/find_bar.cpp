/*
 * Runs find in page between a small GTK bar and the engine's find controller. Typing leads to
 * search() after the entry's short delay, while Enter and the arrow buttons go through step(),
 * which searches first if the text has changed. Results come back later as signals from the
 * controller, and they only set or clear the status label. The controller holds the current search
 * text, so the bar keeps no copy of it.
 */
#include "shell/window/find_bar.h"

#include <string>

namespace orvanel::shell {
namespace {

constexpr guint kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* icon_button(const char* icon, std::string_view name) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // The view need not end in a null byte, so a string is made for GTK.
    gtk_widget_set_tooltip_text(button, std::string(name).c_str());
    // The button shows only an icon; this name is what a screen reader can say.
    atk_object_set_name(gtk_widget_get_accessible(button), std::string(name).c_str());
    return button;
}

}  // namespace

FindBar::FindBar(GtkOverlay* overlay, WebKitWebView* view, const WindowTexts& texts)
    : view_(view), finder_(retain(webkit_web_view_get_find_controller(view))), texts_(texts) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(box), "background");
    gtk_container_set_border_width(GTK_CONTAINER(box), 6);

    entry_ = GTK_ENTRY(gtk_search_entry_new());
    gtk_entry_set_placeholder_text(entry_, std::string(texts_.find).c_str());
    atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(entry_)),
                        std::string(texts_.find).c_str());
    gtk_entry_set_width_chars(entry_, 24);
    status_ = GTK_LABEL(gtk_label_new(nullptr));
    GtkWidget* previous = icon_button("go-up-symbolic", texts_.previous);
    GtkWidget* next = icon_button("go-down-symbolic", texts_.next);
    GtkWidget* close = icon_button("window-close-symbolic", texts_.close);
    for (GtkWidget* child : {GTK_WIDGET(entry_), GTK_WIDGET(status_), previous, next, close}) {
        gtk_box_pack_start(GTK_BOX(box), child, FALSE, FALSE, 0);
    }
    g_signal_connect_swapped(previous, "clicked",
                             G_CALLBACK(+[](FindBar* bar) { bar->step(true); }), this);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->step(false); }),
                             this);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->close(); }),
                             this);
    // This signal comes a moment after the last keystroke, so a quickly typed word is searched
    // once, not letter by letter.
    g_signal_connect(entry_, "search-changed", G_CALLBACK(on_changed), this);
    g_signal_connect(entry_, "key-press-event", G_CALLBACK(on_entry_key), this);

    revealer_ = GTK_REVEALER(gtk_revealer_new());
    gtk_widget_set_halign(GTK_WIDGET(revealer_), GTK_ALIGN_END);
    gtk_widget_set_valign(GTK_WIDGET(revealer_), GTK_ALIGN_START);
    gtk_container_add(GTK_CONTAINER(revealer_), box);
    // The order counts: the children are shown while show_all still reaches them, then the
    // revealer is shut off from it. Otherwise a show_all on the window would bring up the closed
    // bar.
    gtk_widget_show_all(GTK_WIDGET(revealer_));
    gtk_widget_set_no_show_all(GTK_WIDGET(revealer_), TRUE);
    gtk_widget_hide(GTK_WIDGET(revealer_));
    gtk_overlay_add_overlay(overlay, GTK_WIDGET(revealer_));

    g_signal_connect(finder_.get(), "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(finder_.get(), "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
    // The controller may outlive the bar, and its handlers hold a plain pointer to it.
    g_signal_handlers_disconnect_by_data(finder_.get(), this);
}

void FindBar::open() {
    // close() hides the revealer itself, so it is shown again before it is revealed and the entry
    // takes the focus.
    gtk_widget_show(GTK_WIDGET(revealer_));
    gtk_revealer_set_reveal_child(revealer_, TRUE);
    gtk_widget_grab_focus(GTK_WIDGET(entry_));
    // An end of -1 means the whole text, so typing replaces the last search.
    gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::on_changed(GtkSearchEntry*, gpointer self) {
    static_cast<FindBar*>(self)->search();
}

gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    // TRUE keeps the key from the entry's own handling; other keys return FALSE and are typed as
    // usual. Shift+Enter gives step(true), the previous match.
    switch (event->keyval) {
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            bar->step((event->state & GDK_SHIFT_MASK) != 0);
            return TRUE;
        case GDK_KEY_Escape:
            bar->close();
            return TRUE;
        default:
            return FALSE;
    }
}

void FindBar::on_found(WebKitFindController*, guint, gpointer self) {
    gtk_label_set_text(static_cast<FindBar*>(self)->status_, "");
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
    auto* bar = static_cast<FindBar*>(self);
    gtk_label_set_text(bar->status_, std::string(bar->texts_.no_match).c_str());
}

void FindBar::search() {
    const char* text = gtk_entry_get_text(entry_);
    // An empty entry ends the search, which removes the highlights, and clears a "no match" left
    // by earlier text.
    if (!*text) {
        webkit_find_controller_search_finish(finder_.get());
        gtk_label_set_text(status_, "");
        return;
    }
    // G_MAXUINT sets no practical limit on the matches counted and highlighted. The call returns
    // at once; on_found() or on_not_found() hears the outcome.
    webkit_find_controller_search(finder_.get(), text, kFindOptions, G_MAXUINT);
}

// Enter may come before the entry's delayed search: the text typed so far is searched first.
void FindBar::step(bool backwards) {
    const char* searched = webkit_find_controller_get_search_text(finder_.get());
    // The searched text is null before the first search. With "cat" searched and "cats" typed,
    // Enter searches "cats" whichever direction was asked; the next Enter moves between its
    // matches.
    if (!searched || g_strcmp0(searched, gtk_entry_get_text(entry_)) != 0) {
        search();
    } else if (backwards) {
        webkit_find_controller_search_previous(finder_.get());
    } else {
        webkit_find_controller_search_next(finder_.get());
    }
}

void FindBar::close() {
    webkit_find_controller_search_finish(finder_.get());
    gtk_label_set_text(status_, "");
    gtk_revealer_set_reveal_child(revealer_, FALSE);
    gtk_widget_hide(GTK_WIDGET(revealer_));
    // The focus returns to the page, so the keyboard works there again. The entry keeps its text
    // for the next open().
    gtk_widget_grab_focus(GTK_WIDGET(view_));
}

}  // namespace orvanel::shell
