// The one way back to the main thread: work posted from any thread runs on the main loop.
#pragma once

#include <functional>

namespace orvanel::shell {

// Runs `work` on the main thread, in a later turn of the main loop; never inline, even when
// called on the main thread. Safe to call before the loop runs (the work waits for it) and
// from any thread. Whatever `work` throws is dropped there, so no exception reaches GLib.
void post_to_main(std::function<void()> work);

}  // namespace orvanel::shell
