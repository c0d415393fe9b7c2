// Files built into the program (local pages, configuration, icons), served from memory.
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
inline constexpr const char* kEmbeddedLocalPages = "/app/orvanel/local";
inline constexpr const char* kEmbeddedIcons = "/app/orvanel/icons";

// The content of an embedded text file, or none. On Windows only the configuration and the
// permission manifests are embedded (the local pages and icons belong to the window).
std::optional<std::string> embedded_text(const std::string& path);

}  // namespace orvanel::shell
