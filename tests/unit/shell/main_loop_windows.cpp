/*
 * Takes one message from the calling thread's queue without waiting and dispatches it, or returns
 * false when the queue is empty.
 */
#include <windows.h>

#include "main_loop.h"

namespace orvanel::shell {

bool main_loop_step() {
    MSG message;
    if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
    return true;
}

}  // namespace orvanel::shell
