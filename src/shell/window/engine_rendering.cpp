#include "shell/window/engine_rendering.h"

#include "system/environment.h"

namespace orvanel::shell {

void choose_engine_rendering() {
    // Measured with the start-up benchmark under a software GL driver: the web context is made
    // in about 20 ms instead of 170, so the web process starts that much earlier, and the GL
    // driver loads as the window is realised, beside the web process's own start. The program
    // with its web process also takes 5 MiB less. WebGL still draws and reads back as before.
    // The engine's own processes inherit it; the programs the window starts (the desktop's
    // handlers, the tools the site opens, a browser among them) do not.
    system::set_for_this_process_only("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
}

}  // namespace orvanel::shell
