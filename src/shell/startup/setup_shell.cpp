#include "shell/startup/setup_shell.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/languages.h"
#include "shell/config/embedded_bytes.h"
#include "shell/config/local_address.h"
#include "shell/ipc/page_script.h"
#include "shell/ipc/permission_set.h"
#include "shell/startup/development_origin.h"
#include "shell/startup/process_end.h"
#include "shell/startup/updates.h"
#include "shell/window/ipc_channel.h"
#include "shell/window/main_window.h"
#include "shell/window/shell_values.h"
#include "shell/window/site_permissions.h"
#include "shell/window/window_rules.h"
#include "shell/window/window_texts.h"

namespace orvanel::shell {
namespace {

std::vector<GObjectPtr<GdkPixbuf>> load_icons() {
    std::vector<GObjectPtr<GdkPixbuf>> icons;
    for (const char* name : {"/32x32.png", "/128x128.png", "/128x128@2x.png"}) {
        GBytesPtr bytes = embedded_bytes(std::string(kEmbeddedIcons) + name);
        if (!bytes) {
            continue;
        }
        auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_stream(stream.get(), nullptr, nullptr)) {
            icons.push_back(adopt(icon));
        }
    }
    return icons;
}

WindowSettings main_window_settings(App& app, const Url& shell_origin, std::string script,
                                    std::vector<GObjectPtr<GdkPixbuf>> icons,
                                    const BuildSettings& settings) {
    const AppConfig& config = app.config();
    return WindowSettings{
        // The site's permission set grants its commands to the window labelled "main".
        .label = "main",
        .title = settings.development
                     ? development_title(config.product_name, origin_text(shell_origin))
                     : config.product_name,
        .width = 1280,
        .height = 860,
        .min_width = 380,
        .min_height = 560,
        .first_url = local_page_url("/index.html"),
        .user_agent = user_agent(config.version),
        .page_script = std::move(script),
        .ipc_script = ipc_page_script(app.router().commands_carrying_body()),
        .bridge_script = ipc_bridge_script(kIpcHandler, app.router().longest_command_name()),
        .connect_ipc = [&app](WebKitUserContentManager* manager,
                              WebKitWebView* view) { connect_ipc_channel(manager, view, app); },
        .icons = std::move(icons),
        .application = app.application(),
        .mock_capture_devices = settings.mock_capture_devices,
        .developer_tools = settings.development,
        .rules = {
            .allows_navigation =
                [shell_origin](const std::string& url) {
                    return navigation_allowed(url, shell_origin);
                },
            .hand_off = [&app](const std::string& url) { app.open_with_default_handler(url); },
        },
        .texts = &window_texts(preferred_languages()),
        .defaults =
            {
                .permissions = {
                    .answer =
                        [shell_origin](PermissionKind kind, const std::string& page_url,
                                       bool granted_before) {
                            return permission_answer(kind, page_url, shell_origin, granted_before);
                        },
                    .state =
                        [shell_origin](PermissionKind kind, const std::string& page_url,
                                       const std::string& asking_origin, bool granted_before) {
                            return queried_state(kind, page_url, asking_origin, shell_origin,
                                                 granted_before);
                        },
                },
                .sender = {.name = config.product_name, .icon = config.identifier},
            },
    };
}

}  // namespace

Result setup_shell(App& app, const BuildSettings& settings) {
    // 1. The updater facility.
    if (Result registered = register_updater(app); !registered) {
        return registered;
    }
    // 2. The shell origin; the default one always parses.
    auto shell_origin = parse_shell_origin(settings.shell_origin);
    if (!shell_origin) {
        stop("OV_SHELL_ORIGIN must be an absolute URL: " + shell_origin.error());
    }
    // The site's address is resolved while the window is built; asking for it also starts the
    // engine's network process now, beside the window, instead of after the page's web
    // process asked for it. Nothing is requested of the site before the start page hands over.
    webkit_web_context_prefetch_dns(app.web_context(), shell_origin->hostname().c_str());
    // 3. The site's entry page.
    auto start = start_url(*shell_origin);
    if (!start) {
        return std::unexpected(start.error());
    }
    // 4. The permission set of the site, before any window exists.
    std::string origin = origin_text(*shell_origin);
    app.router().add_permission_set(site_permission_set(origin));
    // 5. The shell object and its script.
    std::string script = shell_script(shell_object_text(origin, *start, app.config().version));
    // 6. The main window on the start page.
    auto window = MainWindow::create(
        app.web_context(),
        main_window_settings(app, *shell_origin, std::move(script), load_icons(), settings));
    if (!window) {
        return std::unexpected(window.error());
    }
    // Until the start page draws, the web view shows its own background: the start page's cream
    // (start.css), so that nothing flashes white before it.
    const GdkRGBA cream{0xfd / 255.0, 0xf6 / 255.0, 0xec / 255.0, 1.0};
    webkit_web_view_set_background_color((*window)->web_view(), &cream);
    app.set_window(std::move(*window));
    // 7. The update thread; the development copy, never shipped, checks for none.
    if (!settings.development) {
        start_updates(app, origin);
    }
    return {};
}

}  // namespace orvanel::shell
