/*
 * Turns the embedded JSON texts into one AppConfig, or into a message about the first thing found
 * wrong. load_app_config fetches the texts and lets parse_app_config check the main document and
 * the program's own manifest. It then reads the facilities' manifests with the same
 * parse_permission_manifest, keeping their permissions in a separate list. Any failure ends the
 * load, so a caller never gets a partly filled configuration.
 */
#include "shell/config/app_config.h"

#include "shell/config/embedded.h"

namespace orvanel::shell {
namespace {

// The text is copied out, so the result does not depend on the JSON document staying alive. The
// message names the key alone, not the object it was looked up in.
std::expected<std::string, std::string> required_text(const Json& object, std::string_view key) {
    if (const std::string* value = string_member(object, key)) {
        return *value;
    }
    return std::unexpected("configuration: \"" + std::string(key) + "\" is missing");
}

// Lenient, unlike required_text: a missing list or one of another type gives an empty list, and
// items that are not strings are skipped, so ["a", 3] yields just "a".
std::vector<std::string> string_list(const Json& object, std::string_view key) {
    std::vector<std::string> list;
    if (const Json* array = member_of_type(object, key, Json::value_t::array)) {
        for (const Json& item : *array) {
            if (item.is_string()) {
                list.push_back(item.get<std::string>());
            }
        }
    }
    return list;
}

}  // namespace

std::expected<std::vector<CommandPermission>, std::string> parse_permission_manifest(
    std::string_view text) {
    Json manifest = parse_or_null(text);
    const Json* entries = member_of_type(manifest, "permissions", Json::value_t::array);
    // Text that does not parse has no error of its own; it is reported here as lacking
    // "permissions".
    if (!entries) {
        return std::unexpected("permission manifest: \"permissions\" is missing");
    }
    std::vector<CommandPermission> permissions;
    for (const Json& entry : *entries) {
        const std::string* identifier = string_member(entry, "identifier");
        const Json* commands = member_of_type(entry, "commands", Json::value_t::object);
        // One bad entry rejects the whole manifest, so no permission, in particular no denial, is
        // dropped silently. An empty "commands" object is accepted and gives two empty lists.
        if (!identifier || !commands) {
            return std::unexpected("permission manifest: malformed entry");
        }
        permissions.push_back(
            {*identifier, string_list(*commands, "allow"), string_list(*commands, "deny")});
    }
    return permissions;
}

std::expected<AppConfig, std::string> parse_app_config(std::string_view config_text,
                                                       std::string_view manifest_text) {
    Json document = parse_or_null(config_text);
    if (!document.is_object()) {
        return std::unexpected("configuration: not a JSON object");
    }
    AppConfig config;
    // Each key is paired with the address of the field it fills. The order of the pairs decides
    // which key is reported when several are missing.
    for (auto [key, field] :
         {std::pair{"product_name", &config.product_name},
          std::pair{"executable", &config.executable}, std::pair{"version", &config.version},
          std::pair{"identifier", &config.identifier}}) {
        auto value = required_text(document, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        *field = std::move(*value);
    }
    // Has to follow the loop, which fills config.version. The original text is kept beside the
    // parsed form.
    auto semver = parse_semver(config.version);
    if (!semver) {
        return std::unexpected("configuration: version \"" + config.version +
                               "\" is not a semantic version");
    }
    config.semver = std::move(*semver);

    const Json* security = member_of_type(document, "security", Json::value_t::object);
    // A missing "security" and a missing "csp" both end up as an error in csp, so the single check
    // below handles either with its own message.
    auto csp = security ? required_text(*security, "csp")
                        : std::unexpected(std::string("configuration: \"security\" is missing"));
    if (!csp) {
        return std::unexpected(csp.error());
    }
    config.csp = std::move(*csp);

    auto permissions = parse_permission_manifest(manifest_text);
    if (!permissions) {
        return std::unexpected(permissions.error());
    }
    config.permissions = std::move(*permissions);
    return config;
}

std::expected<AppConfig, std::string> load_app_config() {
    auto config = embedded_text(kEmbeddedConfig);
    auto manifest = embedded_text(kEmbeddedPermissionManifest);
    // The program's own two texts are both required, and one message covers the absence of either.
    if (!config || !manifest) {
        return std::unexpected("configuration: not embedded in this program");
    }
    auto parsed = parse_app_config(*config, *manifest);
    if (!parsed) {
        return parsed;
    }
    // The facilities' permissions are appended in the order of this list, and duplicates are kept.
    for (const char* path : kEmbeddedFacilityManifests) {
        auto text = embedded_text(path);
        if (!text) {
            return std::unexpected(std::string(path) + ": not embedded in this program");
        }
        auto permissions = parse_permission_manifest(*text);
        if (!permissions) {
            // The path tells the manifests apart, since the parser's messages do not:
            // "/app/orvanel/config/permissions/fs.json: permission manifest: malformed entry".
            return std::unexpected(std::string(path) + ": " + permissions.error());
        }
        parsed->facility_permissions.insert(parsed->facility_permissions.end(),
                                            permissions->begin(), permissions->end());
    }
    return parsed;
}

}  // namespace orvanel::shell
