// What may load in the window and who gets the microphone; decisions only, no GUI header.
#pragma once

#include <string_view>

#include "base/url.h"

namespace orvanel::shell {

// The navigation rule: the local pages, "about" and "asset" addresses, and the shell origin
// load in the window; anything else (also text that is no URL) goes to the system.
bool navigation_allowed(std::string_view target, const Url& shell_origin);

// The new-window rule: no new window ever opens in the program; a request for one goes to the
// system only when the user asked for it (a click or a key press, as every browser's popup rule
// has it) and only for a web or mail address. Local schemes (file: and any other) never leave
// this way: a page could otherwise have the desktop open a file it just managed to place.
bool new_window_handed_off(std::string_view target, bool user_gesture);

// The microphone is granted without a prompt only while the top-level page is of the shell
// origin; otherwise the engine decides.
bool microphone_granted(std::string_view page_url, const Url& shell_origin);

}  // namespace orvanel::shell
