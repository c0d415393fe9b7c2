// The harness's X11 side: finding, measuring, resizing and closing the program's windows.
// Apart from harness.cpp because Xlib's macros clash with the HTTP server's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "harness.h"

namespace orvanel::e2e {

namespace {

// One connection to the test's display per call: simple, and these calls are few.
struct Display {
    ::Display* display = XOpenDisplay(nullptr);
    ~Display() {
        if (display) {
            XCloseDisplay(display);
        }
    }
};

std::optional<long> cardinal_property(::Display* display, Window window, const char* name) {
    Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && count == 1) {
        value = *reinterpret_cast<long*>(data);
    }
    if (data) {
        XFree(data);
    }
    return value;
}

}  // namespace

std::vector<unsigned long> program_windows(pid_t pid) {
    Display x;
    std::vector<unsigned long> windows;
    if (!x.display) {
        return windows;
    }
    Window root = DefaultRootWindow(x.display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(x.display, root, &root, &parent, &children, &count)) {
        return windows;
    }
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x.display, children[i], &attributes) &&
            attributes.map_state == IsViewable &&
            cardinal_property(x.display, children[i], "_NET_WM_PID") == pid) {
            windows.push_back(children[i]);
        }
    }
    if (children) {
        XFree(children);
    }
    return windows;
}

std::optional<unsigned long> wait_program_window(pid_t pid, std::chrono::milliseconds timeout) {
    std::optional<unsigned long> window;
    wait_until(
        [&] {
            auto windows = program_windows(pid);
            if (!windows.empty()) {
                window = windows.front();
            }
            return window.has_value();
        },
        timeout);
    return window;
}

WindowFacts window_facts(unsigned long window) {
    Display x;
    WindowFacts facts;
    char* name = nullptr;
    if (XFetchName(x.display, window, &name) && name) {
        facts.title = name;
        XFree(name);
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x.display, window, &attributes)) {
        facts.width = attributes.width;
        facts.height = attributes.height;
    }
    XSizeHints hints;
    long supplied = 0;
    if (XGetWMNormalHints(x.display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        facts.min_width = hints.min_width;
        facts.min_height = hints.min_height;
    }
    return facts;
}

void resize_window(unsigned long window, int width, int height) {
    Display x;
    XResizeWindow(x.display, window, width, height);
    XSync(x.display, False);
}

void close_window(unsigned long window) {
    Display x;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XSync(x.display, False);
}

}  // namespace orvanel::e2e
