// What a window under the start-up benchmark reports about itself, one line per phase on
// standard output: "phase <name> <monotonic ns>". The benchmark reads the lines and subtracts
// the moment it started the process, on the same clock.
//
// Pages are told apart by their address: a web page (http, https) is the site, any other (the
// start page, from the program or from disk) is the start page. Names:
//   main                 the process entered main()
//   config, instance, context, facilities, setup   the program's own steps, in that order
//   mapped               the window is on the screen
//   start-committed      the start page's first bytes are in its document
//   start-painted        the first drawing of the web view after that
//   start-loaded         the start page's load finished
//   handover             the site's load started (the start page left, or the first load)
//   site-committed, site-painted, site-loaded   the same for the site's page
#pragma once

#include <gtk/gtk.h>
#include <time.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace bench_phases {

inline void report(const std::string& name) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("phase %s %lld\n", name.c_str(),
                static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stdout);
}

struct ViewState {
    const char* awaiting_paint = nullptr;  // the page committed and not drawn since
    bool mapped = false;
    bool committed = false;  // a page committed before: a load that starts now leaves it
};

inline const char* page_kind(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    bool web = uri && (std::strncmp(uri, "http:", 5) == 0 || std::strncmp(uri, "https:", 6) == 0);
    return web ? "site" : "start";
}

inline void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    const std::string kind = page_kind(view);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // A page's own navigation starts before the view's address changes to its target.
            if (kind == "site" || state->committed) {
                report("handover");
            }
            break;
        case WEBKIT_LOAD_COMMITTED:
            state->committed = true;
            report(kind + "-committed");
            state->awaiting_paint = kind == "site" ? "site-painted" : "start-painted";
            break;
        case WEBKIT_LOAD_FINISHED:
            report(kind + "-loaded");
            break;
        default:
            break;
    }
}

inline gboolean on_draw(GtkWidget*, cairo_t*, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    if (state->awaiting_paint) {
        report(state->awaiting_paint);
        state->awaiting_paint = nullptr;
    }
    return FALSE;
}

inline gboolean on_map(GtkWidget*, GdkEvent*, gpointer data) {
    auto* state = static_cast<ViewState*>(data);
    if (!state->mapped) {
        state->mapped = true;
        report("mapped");
    }
    return FALSE;
}

// Follows the window and its web view for the life of the process.
inline void watch(GtkWindow* window, WebKitWebView* view) {
    auto* state = new ViewState();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect_after(view, "draw", G_CALLBACK(on_draw), state);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), state);
}

}  // namespace bench_phases
