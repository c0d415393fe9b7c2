/*
 * Carries the engine's notifications to the desktop's D-Bus service and brings clicks and closings
 * back. Showing is asynchronous: a notification waits in asked_ while its Notify call runs, then
 * moves to shown_ under the id the service replied with, which is how later bus signals find it.
 * If the page closes it in between, closed_early_ remembers that until the id is known. Whichever
 * side closes first, the entry or the handler is removed before the other side is told, so a
 * closing does not echo back.
 */
#include "shell/window/notifications.h"

#include <memory>

namespace orvanel::shell {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

// A Notify call on its way: the notification it shows, and who asked.
struct Showing {
    // Borrowed, and dangling once the owner is destroyed: on_shown must rule out cancellation
    // before it follows this pointer.
    class DesktopNotifications* owner;
    GObjectPtr<WebKitNotification> notification;
};

using VariantPtr = GlibOwner<GVariant, g_variant_unref>;

}  // namespace

DesktopNotifications::DesktopNotifications(GtkWindow* window, WebKitWebView* view,
                                           NotificationSender sender)
    : window_(window), view_(view), sender_(std::move(sender)) {
    g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
}

// Everything that holds a bare pointer to this object is cut off here: pending Notify calls, the
// view's and the notifications' handlers, and the bus subscription.
DesktopNotifications::~DesktopNotifications() {
    g_cancellable_cancel(cancel_.get());
    g_signal_handlers_disconnect_by_data(view_, this);
    for (auto& [id, notification] : shown_) {
        g_signal_handlers_disconnect_by_data(notification.get(), this);
    }
    // A Notify call still on its way finishes after this object is gone.
    for (WebKitNotification* notification : asked_) {
        g_signal_handlers_disconnect_by_data(notification, this);
    }
    if (bus_ && subscription_) {
        g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    }
}

gboolean DesktopNotifications::on_show(WebKitWebView*, WebKitNotification* notification,
                                       gpointer self) {
    static_cast<DesktopNotifications*>(self)->show(notification);
    // TRUE tells the engine that the notification is taken care of, so it does not show one of its
    // own.
    return TRUE;
}

// Connects at the first notification, not at construction, and waits for the bus. After a failure
// bus_ stays null, so the next notification tries again.
bool DesktopNotifications::connect_bus() {
    if (bus_) {
        return true;
    }
    GErrorPtr error;
    bus_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(error)));
    if (!bus_) {
        g_message("notifications: no session bus: %s", error ? error->message : "");
        return false;
    }
    // No signal name is given, so both clicks and closings arrive at on_signal, which tells them
    // apart.
    subscription_ = g_dbus_connection_signal_subscribe(bus_.get(), kService, kInterface, nullptr,
                                                       kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                       on_signal, this, nullptr);
    return true;
}

void DesktopNotifications::show(WebKitNotification* notification) {
    if (!connect_bus()) {
        webkit_notification_close(notification);
        return;
    }
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is the click on the notification itself; its label is not shown.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(sender_.icon.c_str()));
    // Connected before the call goes out, so a page that closes the notification while the reply
    // is pending is still heard.
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), this);
    asked_.insert(notification);
    const char* title = webkit_notification_get_title(notification);
    const char* body = webkit_notification_get_body(notification);
    // The 0 replaces no earlier notification, and the -1 before the closing bracket leaves the
    // display time to the service. g_variant_new consumes both builders, so neither is cleared
    // here.
    g_dbus_connection_call(
        bus_.get(), kService, kPath, kInterface, "Notify",
        g_variant_new("(susssasa{sv}i)", sender_.name.c_str(), 0u, sender_.icon.c_str(),
                      title ? title : "", body ? body : "", &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancel_.get(), on_shown,
        new Showing{this, retain(notification)});
}

void DesktopNotifications::on_shown(GObject* bus, GAsyncResult* result, gpointer data) {
    // Takes the request over, so each return below frees it and its reference to the notification.
    std::unique_ptr<Showing> showing(static_cast<Showing*>(data));
    GErrorPtr error;
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(error)));
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        return;  // the window is gone, and let go of the notification's handler as it went
    }
    DesktopNotifications* owner = showing->owner;
    WebKitNotification* notification = showing->notification.get();
    owner->asked_.erase(notification);
    // erase returns 1 when on_page_closed got here first, otherwise 0; either way no entry
    // outlives the call.
    const bool closed_early = owner->closed_early_.erase(notification) > 0;
    if (!reply) {
        // No notification service: the page learns that its notification is gone.
        g_message("notifications: not shown: %s", error ? error->message : "");
        // Disconnected first: otherwise the close below would run on_page_closed, which would
        // leave a pointer in closed_early_ that no reply clears.
        g_signal_handlers_disconnect_by_data(notification, owner);
        if (!closed_early) {
            webkit_notification_close(notification);
        }
        return;
    }
    guint32 id = 0;
    g_variant_get(reply.get(), "(u)", &id);
    // Only now is there an id to close by. The notification never enters shown_, so the service's
    // own closing signal for it finds nothing.
    if (closed_early) {
        owner->close_on_desktop(id);
        return;
    }
    owner->shown(notification, id);
}

void DesktopNotifications::shown(WebKitNotification* notification, guint32 id) {
    shown_[id] = retain(notification);
}

// The page closed it, or left: the desktop takes it away too.
void DesktopNotifications::on_page_closed(WebKitNotification* notification, gpointer self) {
    auto* notifications = static_cast<DesktopNotifications*>(self);
    g_signal_handlers_disconnect_by_data(notification, self);
    for (auto it = notifications->shown_.begin(); it != notifications->shown_.end(); ++it) {
        if (it->second.get() == notification) {
            // Copied out because erasing the entry invalidates the iterator. With the entry gone
            // first, the NotificationClosed that answers this request is ignored in
            // closed_on_desktop.
            guint32 id = it->first;
            notifications->shown_.erase(it);
            notifications->close_on_desktop(id);
            return;
        }
    }
    // Not in shown_, so its Notify call is still pending; on_shown closes it once the id arrives.
    notifications->closed_early_.insert(notification);
}

void DesktopNotifications::close_on_desktop(guint32 id) {
    // Runs without cancel_ and without a pointer to this object, so the request may outlast the
    // window.
    g_dbus_connection_call(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_close_sent, nullptr);
}

void DesktopNotifications::on_close_sent(GObject* bus, GAsyncResult* result, gpointer) {
    // Already gone from the desktop is as good as closed.
    VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr));
}

void DesktopNotifications::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* signal, GVariant* parameters, gpointer self) {
    auto* notifications = static_cast<DesktopNotifications*>(self);
    guint32 id = 0;
    // The type is checked before unpacking, since g_variant_get requires a matching format.
    if (g_strcmp0(signal, "ActionInvoked") == 0 &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        const gchar* action = nullptr;
        // With &s the string is borrowed from parameters and must not be freed.
        g_variant_get(parameters, "(u&s)", &id, &action);
        if (g_strcmp0(action, "default") == 0) {
            notifications->clicked(id);
        }
    } else if (g_strcmp0(signal, "NotificationClosed") == 0 &&
               g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        notifications->closed_on_desktop(id);
    }
}

void DesktopNotifications::clicked(guint32 id) {
    auto it = shown_.find(id);
    // The id may belong to another program's notification, or to one already closed here.
    if (it == shown_.end()) {
        return;
    }
    gtk_window_present(window_);
    webkit_notification_clicked(it->second.get());
}

void DesktopNotifications::closed_on_desktop(guint32 id) {
    auto it = shown_.find(id);
    if (it == shown_.end()) {
        return;
    }
    // Moved out so the reference outlives the erased entry; the handler goes before the close, or
    // on_page_closed would take this for an early closing.
    GObjectPtr<WebKitNotification> notification = std::move(it->second);
    shown_.erase(it);
    g_signal_handlers_disconnect_by_data(notification.get(), this);
    webkit_notification_close(notification.get());
}

}  // namespace orvanel::shell
