// The engine's first window loads the system's GL driver (for software rendering, a driver and
// a compiler library of some hundred MiB, relocated symbol by symbol): the largest single cost
// of start-up. Loading it beside the program's own first steps lets that work run while the
// main thread waits on the display and the session bus.
#pragma once

namespace orvanel::shell {

// Starts loading the GL driver on a worker and returns at once. Nothing of it is drawn with,
// and a system without EGL simply skips it.
void warm_up_graphics();

}  // namespace orvanel::shell
