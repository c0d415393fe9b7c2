// The site's notifications on the desktop: each one the engine shows goes to the desktop's
// notification service (org.freedesktop.Notifications on the session bus) with the program's
// name and icon; a click on it brings the window back and reaches the page as the
// notification's click event, and a notification closed on either side is closed on the other.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <string>

#include "shell/owners.h"

namespace orvanel::shell {

struct NotificationSender {
    std::string name;  // the program's name, as the desktop shows it
    std::string icon;  // its icon's name in the icon theme, also its desktop entry's name
};

class DesktopNotifications {
  public:
    DesktopNotifications(GtkWindow* window, WebKitWebView* view, NotificationSender sender);
    ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  private:
    static gboolean on_show(WebKitWebView*, WebKitNotification* notification, gpointer self);
    static void on_page_closed(WebKitNotification* notification, gpointer self);
    static void on_shown(GObject* bus, GAsyncResult* result, gpointer data);
    static void on_close_sent(GObject* bus, GAsyncResult* result, gpointer);
    static void on_signal(GDBusConnection*, const gchar* sender, const gchar* path,
                          const gchar* interface, const gchar* signal, GVariant* parameters,
                          gpointer self);

    bool connect_bus();
    void show(WebKitNotification* notification);
    void shown(WebKitNotification* notification, guint32 id);
    void clicked(guint32 id);
    void closed_on_desktop(guint32 id);
    void close_on_desktop(guint32 id);

    GtkWindow* window_;  // borrowed: the window outlives its notifications
    WebKitWebView* view_;
    NotificationSender sender_;
    GObjectPtr<GDBusConnection> bus_;
    guint subscription_ = 0;
    // What the desktop shows now, by the service's id.
    std::map<guint32, GObjectPtr<WebKitNotification>> shown_;
    // Those whose Notify call is on its way (each call holds its own), whose closing the page
    // may still report to this object.
    std::set<WebKitNotification*> asked_;
    // Closed by the page before the desktop said it showed them (the Notify call on its way
    // holds them); they leave the desktop as soon as it does.
    std::set<WebKitNotification*> closed_early_;
    // Stops the calls still on their way when the window goes.
    GObjectPtr<GCancellable> cancel_ = adopt(g_cancellable_new());
};

}  // namespace orvanel::shell
