// Scripts of the window's own in every frame of the page: a script world the page cannot reach,
// apart from the site's calls (whose world is the top frame's only), where each script has a
// message handler of its own that does one thing.
#pragma once

#include <webkit2/webkit2.h>

namespace orvanel::shell {

// What the handler hears: the script's message, and the `data` given with it.
using FrameScriptMessage = void (*)(WebKitUserContentManager*, WebKitJavascriptResult* message,
                                    gpointer data);

// Adds the embedded script at `path` (one function expression, called with the handler's name)
// to every frame of `manager`'s pages at document start, and lets it post to `handler`, which
// `on_message` hears. Before the view's first page. False when the script is not built in.
bool add_frame_script(WebKitUserContentManager* manager, const char* path, const char* handler,
                      FrameScriptMessage on_message, gpointer data);

}  // namespace orvanel::shell
