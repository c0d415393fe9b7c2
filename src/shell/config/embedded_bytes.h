// The embedded files as GLib bytes, for the window's files that hand them to GTK and WebKit.
#pragma once

#include <string>

#include "shell/config/embedded.h"
#include "shell/owners.h"

namespace orvanel::shell {

// The bytes of an embedded file (decompressed), or none.
GBytesPtr embedded_bytes(const std::string& path);

}  // namespace orvanel::shell
