// How the engine renders, chosen before its first object exists: its web processes inherit the
// program's environment, so this runs first, while the program has no other thread yet.
#pragma once

namespace orvanel::shell {

// The window never composites (main_window.cpp turns hardware acceleration off), yet the engine
// still probes a DMA-BUF renderer while the web context is made, which loads the GL driver
// before the first page is asked for. The probe is turned off here, for this process and the
// engine's; a value the user set for the variable stays, and the programs the window starts get
// the user's environment as it was.
void choose_engine_rendering();

}  // namespace orvanel::shell
