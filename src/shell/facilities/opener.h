// The opener facility: addresses the window refuses go to the system's default handler.
#pragma once

#include <string>

#include "shell/window/app.h"

namespace orvanel::shell {

// Asks GIO to open `url` with the user's default application for it (a browser for web
// addresses, the mail program for "mailto:", the file's program for "file:"). Does not wait,
// and ignores whether that worked.
void open_with_default_handler(const std::string& url);

Facility opener_facility();

}  // namespace orvanel::shell
