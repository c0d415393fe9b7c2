// The shell holds its GLib, GIO, GTK and WebKit resources with the system layer's owners.
#pragma once

#include "system/glib_owners.h"

namespace orvanel::shell {

using system::adopt;
using system::GBytesPtr;
using system::GCharPtr;
using system::GErrorPtr;
using system::GlibOwner;
using system::GObjectPtr;
using system::GStrvPtr;
using system::out;
using system::ReleaseWith;
using system::retain;

}  // namespace orvanel::shell
