// The harness's X11 side: finding, measuring, resizing and closing the program's windows.
// Apart from harness.cpp because Xlib's macros clash with the HTTP server's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <tuple>

#include "harness.h"

namespace orvanel::e2e {

namespace {

// One connection to the test's display per call: simple, and these calls are few.
struct Display {
    ::Display* display = XOpenDisplay(nullptr);
    // The connection closes on whichever path the owning function leaves by, early returns
    // included. XOpenDisplay gives null when it cannot connect, and XCloseDisplay must not be
    // handed that.
    ~Display() {
        if (display) {
            XCloseDisplay(display);
        }
    }
};

// Reads one number from a window property. The result is empty when the property is absent, has
// another type or holds no value, so a caller can tell that from a stored 0.
std::optional<long> cardinal_property(::Display* display, Window window, const char* name) {
    // With True the atom is looked up and not created. If nobody has interned the name yet, no
    // window can carry the property and there is nothing to read.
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
    // Offset 0 and length 1 count 32-bit units, so at most one value comes back. A property of
    // another type still returns Success but with zero items, which is why count is tested too.
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data && count == 1) {
        // Xlib delivers format 32 data as an array of long, even where long is 64 bits wide, so a
        // cast to a 32-bit type would be wrong here.
        value = *reinterpret_cast<long*>(data);
    }
    // Freed apart from the test above, since a buffer can come back even when it holds no items.
    if (data) {
        XFree(data);
    }
    return value;
}

// The instance and class names of WM_CLASS.
std::pair<std::string, std::string> class_hint(::Display* display, Window window) {
    std::pair<std::string, std::string> names;
    XClassHint hint{};
    // Without a WM_CLASS the call returns zero and both names stay empty. Xlib allocates the two
    // strings separately, so each is copied and then freed on its own.
    if (XGetClassHint(display, window, &hint)) {
        names = {hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : ""};
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return names;
}

// The visible children of the root window that `wanted` accepts.
template <typename Wanted>
std::vector<unsigned long> visible_top_level_windows(Wanted wanted) {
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
        // Viewable means mapped along with its ancestors, so hidden helper windows drop out here.
        // The test comes before `wanted`, which then reads properties of windows on screen only.
        if (XGetWindowAttributes(x.display, children[i], &attributes) &&
            attributes.map_state == IsViewable && wanted(x.display, children[i])) {
            windows.push_back(children[i]);
        }
    }
    if (children) {
        XFree(children);
    }
    return windows;
}

}  // namespace

// A window without _NET_WM_PID yields an empty optional, which equals no pid, so it is left out
// without a separate check.
std::vector<unsigned long> program_windows(pid_t pid) {
    return visible_top_level_windows([pid](::Display* display, Window window) {
        return cardinal_property(display, window, "_NET_WM_PID") == pid;
    });
}

std::vector<unsigned long> windows_of_class(const std::string& class_name) {
    return visible_top_level_windows([&class_name](::Display* display, Window window) {
        return class_hint(display, window).second == class_name;
    });
}

// Polls program_windows until the list is not empty. XQueryTree lists children from the bottom of
// the stack up, so with several windows the front one is the lowest. On timeout the result is
// empty.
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

// Each fact is read on its own: one the window does not supply keeps its default (empty text, 0 or
// no icons) and the others are still filled in.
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
    Atom icon = XInternAtom(x.display, "_NET_WM_ICON", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (icon != None &&
        XGetWindowProperty(x.display, window, icon, 0, 1 << 20, False, XA_CARDINAL, &type, &format,
                           &count, &remaining, &data) == Success &&
        data) {
        // Width, height, then width * height pixels, for each icon in turn.
        const long* values = reinterpret_cast<const long*>(data);
        // A header needs two values, so the loop stops when fewer than two are left.
        for (unsigned long i = 0; i + 1 < count;) {
            long width = values[i];
            long height = values[i + 1];
            if (width == height) {
                facts.icon_sizes.push_back(static_cast<int>(width));
            }
            // Steps over the header and the pixels: a 16 by 16 icon takes 2 + 256 = 258 values, so
            // the next header after index 0 is at index 258.
            i += 2 + static_cast<unsigned long>(width * height);
        }
    }
    if (data) {
        XFree(data);
    }
    std::tie(facts.instance_name, facts.class_name) = class_hint(x.display, window);
    XSizeHints hints;
    long supplied = 0;
    // The minimum fields mean something only when PMinSize is set in the flags. Otherwise both
    // minimums stay 0.
    if (XGetWMNormalHints(x.display, window, &hints, &supplied) && (hints.flags & PMinSize)) {
        facts.min_width = hints.min_width;
        facts.min_height = hints.min_height;
    }
    return facts;
}

// XSync returns once the server has processed the request. The program handles the resulting
// events in its own time, possibly after this function has returned.
void resize_window(unsigned long window, int width, int height) {
    Display x;
    XResizeWindow(x.display, window, width, height);
    XSync(x.display, False);
}

// Once unmapped, the window is no longer viewable, so program_windows and windows_of_class stop
// listing it.
void withdraw_window(unsigned long window) {
    Display x;
    XUnmapWindow(x.display, window);
    XSync(x.display, False);
}

// Sends the WM_DELETE_WINDOW message of the WM_PROTOCOLS convention. The window is not destroyed
// from here: the program receives the request and decides what to do.
void close_window(unsigned long window) {
    Display x;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    XSendEvent(x.display, window, False, NoEventMask, &event);
    XSync(x.display, False);
}

}  // namespace orvanel::e2e
