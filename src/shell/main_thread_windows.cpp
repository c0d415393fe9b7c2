// Work handed back to the main thread through a message-only window that thread owns: whatever
// message loop the main thread runs (the window's, a dialog's modal loop, a test's) dispatches
// the window's messages, where a thread message would be lost in a modal loop.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "shell/main_thread.h"

namespace orvanel::shell {
namespace {

constexpr UINT kRunPosted = WM_APP + 1;

// The work waiting for the main thread, and whether a message to run it is on its way: one
// message carries every piece posted before it is handled, so a burst of posts from workers
// cannot fill the thread's message queue (a few thousand messages at most).
struct Posted {
    std::mutex lock;
    std::deque<std::function<void()>> work;
    bool message_on_its_way = false;
};

Posted& posted() {
    static Posted instance;
    return instance;
}

// Runs the work posted so far; work posted meanwhile waits for the next message, so it runs in
// a later turn of the loop even when it is posted on the main thread itself.
void run_posted() {
    std::deque<std::function<void()>> batch;
    {
        std::scoped_lock hold(posted().lock);
        batch.swap(posted().work);
        posted().message_on_its_way = false;
    }
    for (auto& work : batch) {
        try {
            work();
        } catch (...) {
        }
    }
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wide, LPARAM longer) {
    if (message == kRunPosted) {
        run_posted();
        return 0;
    }
    return ::DefWindowProcW(window, message, wide, longer);
}

HWND make_message_window() {
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = window_procedure;
    kind.hInstance = ::GetModuleHandleW(nullptr);
    kind.lpszClassName = L"OrvanelMainThread";
    ::RegisterClassExW(&kind);
    return ::CreateWindowExW(0, kind.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             kind.hInstance, nullptr);
}

// Made during static initialisation, which runs on the thread that starts the program: a window
// belongs to the thread that creates it, and its messages are dispatched only there. It lives
// as long as the process (the system takes it away at the end).
const HWND main_thread_window = make_message_window();

}  // namespace

void post_to_main(std::function<void()> work) {
    bool send_message = false;
    {
        std::scoped_lock hold(posted().lock);
        posted().work.push_back(std::move(work));
        send_message = !std::exchange(posted().message_on_its_way, true);
    }
    if (send_message && !::PostMessageW(main_thread_window, kRunPosted, 0, 0)) {
        // The next post tries again; until then the work waits.
        std::scoped_lock hold(posted().lock);
        posted().message_on_its_way = false;
    }
}

void assert_main_thread(std::source_location where) {
    if (!on_main_thread()) {
        std::fprintf(stderr, "%s (%s:%u) was called off the main thread\n", where.function_name(),
                     where.file_name(), static_cast<unsigned>(where.line()));
    }
}

}  // namespace orvanel::shell
