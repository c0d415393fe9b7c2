// How the engine renders, chosen before its first object exists: its web processes inherit the
// program's environment, so this runs first, while the program has no other thread yet.
#pragma once

namespace orvanel::shell {

// The window never composites (main_window.cpp turns hardware acceleration off), yet the engine
// still probes a DMA-BUF renderer while the web context is made and lets Skia paint on the GPU,
// which loads the GL driver into the program and into every web process for nothing. Both are
// turned off here; a value the user set for either variable stays.
void choose_engine_rendering();

}  // namespace orvanel::shell
