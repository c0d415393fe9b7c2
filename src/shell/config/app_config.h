// The built-in configuration: identity, security policy of the local pages and the permission
// manifests. Embedded at build time; the release-signing key is not in it (it reaches the
// updater as a build setting).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/semver.h"

namespace orvanel::shell {

// One permission of the program's own manifest: the commands it allows or denies.
struct CommandPermission {
    std::string identifier;
    std::vector<std::string> allow;
    std::vector<std::string> deny;
};

struct AppConfig {
    std::string product_name;  // "Orvanel"
    std::string executable;    // "orvanel"
    std::string version;       // checked to be a semantic version
    Semver semver;
    std::string identifier;  // "com.orvanel.app": names the per-user data folders
    std::string csp;         // sent with every local page
    std::vector<CommandPermission> permissions;           // the program's own manifest
    std::vector<CommandPermission> facility_permissions;  // the facilities' manifests
};

// Reads the configuration and the permission manifest from their texts. Fails on a malformed
// document or a version that is not a semantic version.
std::expected<AppConfig, std::string> parse_app_config(std::string_view config_text,
                                                       std::string_view manifest_text);

// The permissions of one manifest document ({"permissions": [...]}).
std::expected<std::vector<CommandPermission>, std::string> parse_permission_manifest(
    std::string_view text);

// The configuration embedded in this program.
std::expected<AppConfig, std::string> load_app_config();

}  // namespace orvanel::shell
