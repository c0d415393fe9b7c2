/*
 * Takes one turn of GLib's default main context without blocking and tells whether anything was
 * dispatched.
 */
#include <glib.h>

#include "main_loop.h"

namespace orvanel::shell {

bool main_loop_step() {
    return g_main_context_iteration(nullptr, FALSE);
}

}  // namespace orvanel::shell
