// The program's window as a screen reader meets it, through AT-SPI: its widgets found by role
// and name, and pressed. A program to be read this way starts with accessibility_on() in its
// environment (the tests' isolation turns the bridge off for every other program).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace orvanel::e2e {

// The environment entry that lets a program's widgets be read, once the accessibility bus and
// its registry run: a program that starts before the registry answers never joins the tree.
std::string accessibility_on();

// A showing widget of the program's windows, or a piece of the page they show: its role as
// AT-SPI names it ("push button", "label", "text", "alert", "paragraph"), its name (for a piece
// of the page's text without one, that text: what a screen reader says of it), and whether it
// has the keyboard's focus.
struct AccessibleWidget {
    std::string role;
    std::string name;
    bool focused = false;
};

// Where a search looks: the window's own widgets, or the page in the web view as well.
enum class Reach { widgets, page };

// The first showing widget of that role whose name starts with `name_prefix`, once there is one.
std::optional<AccessibleWidget> wait_accessible(pid_t pid, const std::string& role,
                                                const std::string& name_prefix,
                                                std::chrono::milliseconds timeout,
                                                Reach reach = Reach::widgets);
// Whether such a widget shows now.
bool accessible_showing(pid_t pid, const std::string& role, const std::string& name_prefix,
                        Reach reach = Reach::widgets);
// Runs the first action ("click", "press") of the showing widget with exactly that role and
// name; false when there is none.
bool press_accessible(pid_t pid, const std::string& role, const std::string& name,
                      Reach reach = Reach::widgets);

}  // namespace orvanel::e2e
