// Holding a file open so that others can tell it is in use: a hold lasts while the handle that
// took it (or a copy of that handle) stays open, and ends by itself when its process ends however
// it ends, so what a crash left behind is never held.
#pragma once

#include <expected>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

// Takes the hold of the file open as `file` without waiting: true when this handle holds it now,
// false when another handle holds it (of this process or another).
std::expected<bool, std::error_code> try_hold(NativeHandle file);

// Lets go of the hold `file` took, before the handle closes.
void release_hold(NativeHandle file);

// Whether the file open as `file` still has a name in a folder (none once it was removed).
std::expected<bool, std::error_code> still_named(NativeHandle file);

}  // namespace orvanel::system
