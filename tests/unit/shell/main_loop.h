// The tests' turn of the main loop: the work posted to the main thread runs when a test on that
// thread lets the loop take one step (GLib's default context on Linux, the thread's message
// queue on Windows).
#pragma once

namespace orvanel::shell {

// Runs what is ready on the main loop without waiting: false when nothing was.
bool main_loop_step();

// Runs the main loop until nothing more is ready.
inline void run_posted() {
    while (main_loop_step()) {
    }
}

}  // namespace orvanel::shell
