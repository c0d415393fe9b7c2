// How the running copy was installed.
#pragma once

#include <string_view>

#include "update/update.h"

namespace orvanel::update {

// `build_kind` is the build setting packaging sets ("deb", "rpm", "appimage", "msi", "nsis" or
// empty);
// `appimage` the APPIMAGE variable the AppImage runtime sets (may be null). The variable counts
// only in an AppImage build: a copy started from inside another AppImage inherits it, and must
// not take that other file for its own.
RunningCopy running_copy_of(std::string_view build_kind, const char* appimage);

// The package kind as the update endpoint names it; empty for an unknown kind.
std::string_view bundle_type(PackageKind kind);

// True for the kinds whose installer starts the new copy: the update only ends this process.
bool installer_restarts(PackageKind kind);

}  // namespace orvanel::update
