/*
 * Puts an embedded script into every frame and connects its message handler to a native callback.
 * A missing script returns false before the manager is touched.
 */
#include "shell/window/frame_scripts.h"

#include <optional>
#include <string>

#include "shell/config/embedded.h"
#include "shell/owners.h"

namespace orvanel::shell {
namespace {

// The script and its handler must name the same world, or the script would not see the handler.
constexpr const char* kFrameScriptsWorld = "orvanel-frames";

}  // namespace

bool add_frame_script(WebKitUserContentManager* manager, const char* path, const char* handler,
                      FrameScriptMessage on_message, gpointer data) {
    std::optional<std::string> source = embedded_text(path);
    if (!source) {
        g_warning("%s is not built into this program", path);
        return false;
    }
    *source += std::string("(\"") + handler + "\");\n";
    // The source now ends in a call: for a handler named "keys", `("keys");`. The two null lists
    // leave the script open to all addresses.
    GlibOwner<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new_for_world(
        source->c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFrameScriptsWorld, nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, script.get());
    const std::string signal = std::string("script-message-received::") + handler;
    // Connected before the handler is registered, so no message can arrive unheard.
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), data);
    webkit_user_content_manager_register_script_message_handler_in_world(manager, handler,
                                                                         kFrameScriptsWorld);
    return true;
}

}  // namespace orvanel::shell
