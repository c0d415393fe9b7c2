// The one way back to the main thread: work posted from any thread runs on the main loop; and
// the check that a function kept to the main thread is called there.
#pragma once

#include <functional>
#include <source_location>

namespace orvanel::shell {

// Runs `work` on the main thread, in a later turn of the main loop; never inline, even when
// called on the main thread. Safe to call before the loop runs (the work waits for it) and
// from any thread. Whatever `work` throws is dropped there, so no exception reaches the loop.
// On Linux the loop is GLib's default main context; on Windows any message loop of the main
// thread (GetMessage and DispatchMessage) runs the work.
void post_to_main(std::function<void()> work);

// Whether the calling thread is the main thread, the one the program started on.
bool on_main_thread();

// For the functions that touch the window, its engine or state only the main thread owns: a call
// from another thread is reported naming the function. On Linux as a GLib critical (as the
// engine's own g_return_if_fail reports a misuse), which G_DEBUG=fatal-criticals makes fatal;
// on Windows as a line on the standard error stream.
void assert_main_thread(std::source_location where = std::source_location::current());

}  // namespace orvanel::shell
