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

// A showing widget of the program's windows: its role as AT-SPI names it ("push button",
// "label", "text", "info bar") and its name.
struct AccessibleWidget {
    std::string role;
    std::string name;
};

// The first showing widget of that role whose name starts with `name_prefix`, once there is one.
std::optional<AccessibleWidget> wait_accessible(pid_t pid, const std::string& role,
                                                const std::string& name_prefix,
                                                std::chrono::milliseconds timeout);
// Whether such a widget shows now.
bool accessible_showing(pid_t pid, const std::string& role, const std::string& name_prefix);
// Runs the first action ("click") of the showing widget with exactly that role and name; false
// when there is none.
bool press_accessible(pid_t pid, const std::string& role, const std::string& name);

}  // namespace orvanel::e2e
