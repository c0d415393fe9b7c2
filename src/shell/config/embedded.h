// Files built into the program (local pages, configuration, icons, the scripts of the site's
// calls), served from memory.
#pragma once

#include <optional>
#include <string>

namespace orvanel::shell {

inline constexpr const char* kEmbeddedConfig = "/app/orvanel/config/orvanel.json";
inline constexpr const char* kEmbeddedPermissionManifest =
    "/app/orvanel/config/permissions/atelier.json";
// The facilities' permission manifests: the path functions, the dialog, the file system.
inline constexpr const char* kEmbeddedFacilityManifests[] = {
    "/app/orvanel/config/permissions/core.json",
    "/app/orvanel/config/permissions/dialog.json",
    "/app/orvanel/config/permissions/fs.json",
};
// The page's side of the site's calls, the bridge, and the argument checks the page's side
// shares with the site authors' stand-in.
inline constexpr const char* kEmbeddedPageScript = "/app/orvanel/ipc/page_script.js";
inline constexpr const char* kEmbeddedBridgeScript = "/app/orvanel/ipc/bridge.js";
inline constexpr const char* kEmbeddedCallChecks = "/app/orvanel/ipc/orvanel-checks.js";
// The window's own scripts in every frame (the window only): whether the page left Alt+Left and
// Alt+Right, and in which frame the user last acted.
inline constexpr const char* kEmbeddedHistoryKeysScript = "/app/orvanel/window/history_keys.js";
inline constexpr const char* kEmbeddedUserActivationScript =
    "/app/orvanel/window/user_activation.js";
inline constexpr const char* kEmbeddedLocalPages = "/app/orvanel/local";
inline constexpr const char* kEmbeddedIcons = "/app/orvanel/icons";

// The content of an embedded text file, or none. On Windows only the configuration, the
// permission manifests and the call scripts are embedded (the local pages and icons belong to
// the window).
std::optional<std::string> embedded_text(const std::string& path);

}  // namespace orvanel::shell
