// The floor of the start-up benchmark: the plainest WebKitGTK window, same size, showing the
// page named by its argument. Prints "load <url>" when the main frame finished loading.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

static void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::printf("load %s\n", webkit_web_view_get_uri(view));
        std::fflush(stdout);
    }
}

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
}
