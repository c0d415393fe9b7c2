// The floor of the start-up benchmark: the plainest WebKitGTK window, same size, showing the
// page named by its argument. Reports its phases (page_phases.h).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "page_phases.h"

int main(int argc, char** argv) {
    bench_phases::report("main");
    if (argc != 2) {
        return 2;
    }
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    bench_phases::watch(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
}
