#include "shell/main_thread.h"

#include <glib.h>

namespace orvanel::shell {

void post_to_main(std::function<void()> work) {
    // An idle source on the default context rather than g_main_context_invoke: invoke runs the
    // work at once when the calling thread can acquire the context, which is true of any thread
    // while the main loop is not running yet, so the work could end up on a worker.
    auto* owned = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (...) {
            }
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void assert_main_thread(std::source_location where) {
    if (!on_main_thread()) {
        g_critical("%s (%s:%u) was called off the main thread", where.function_name(),
                   where.file_name(), static_cast<unsigned>(where.line()));
    }
}

}  // namespace orvanel::shell
