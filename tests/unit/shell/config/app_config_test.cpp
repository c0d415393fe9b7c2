/*
 * Checks the configuration built into the program and the parser that reads it. The first tests
 * load the embedded documents and compare them with fixed values, so an edit to the identity,
 * policy or permissions has to be repeated here. The next ones look up the site's permission
 * identifiers among those the configuration defines, first the atelier ones and then the
 * facilities' as well. The last ones pass small documents straight to parse_app_config, which
 * takes the configuration and the permission manifest as separate texts, to see what it refuses.
 */
#include "shell/config/app_config.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/json.h"
#include "base/version.h"
#include "shell/config/embedded.h"
#include "shell/ipc/permission_set.h"

namespace orvanel::shell {
namespace {

constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'none'; object-src 'none'; base-uri 'none'";

TEST(AppConfig, EmbeddedConfigurationCarriesTheIdentity) {
    auto config = load_app_config();
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->product_name, "Orvanel");
    EXPECT_EQ(config->executable, "orvanel");
    EXPECT_EQ(config->version, OV_VERSION);
    // The macro ties the configuration to the build, the literal to a fixed release: a version
    // bump has to change this line too.
    EXPECT_EQ(config->version, "0.3.3");
    EXPECT_EQ(config->identifier, "com.orvanel.app");
    EXPECT_EQ(config->csp, kPolicy);
    // Counts the policy apart from kPolicy, so an edit made to both the constant and the
    // configuration still shows here when it changes the length.
    EXPECT_EQ(config->csp.size(), 133u);
}

// The embedded configuration keeps its documented shape, also where the program reads nothing
// of it (package authors and description, the windows and permission sets it declares none of,
// the icon list the build uses). Its plugin settings hold exactly fs and updater, and the
// release-signing key comes only from the build setting (update/channel.cpp), never from here.
TEST(AppConfig, EmbeddedConfigurationKeepsItsShapeAndNoSigningKey) {
    auto text = embedded_text(kEmbeddedConfig);
    ASSERT_TRUE(text);
    const Json document = parse_or_null(*text);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document.at("authors"), Json::array());
    EXPECT_EQ(document.at("description"), "");
    EXPECT_EQ(document.at("windows"), Json::array());
    EXPECT_EQ(document.at("security").at("permission_sets"), Json::array());
    EXPECT_EQ(document.at("icons").size(), 5u);
    const Json& plugins = document.at("plugins");
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins.at("fs"), Json({{"requireLiteralLeadingDot", false}}));
    ASSERT_TRUE(plugins.at("updater").is_object());
    EXPECT_TRUE(plugins.at("updater").empty());
}

TEST(AppConfig, ManifestNamesTwelveSingleCommandPermissions) {
    auto config = load_app_config();
    ASSERT_TRUE(config);
    ASSERT_EQ(config->permissions.size(), 12u);
    for (const CommandPermission& permission : config->permissions) {
        bool allow = permission.identifier.starts_with("allow-atelier-");
        bool deny = permission.identifier.starts_with("deny-atelier-");
        // Must hold before the cut below: with neither prefix, substr would cut in the wrong
        // place, or throw for a name shorter than 13 characters.
        ASSERT_TRUE(allow || deny) << permission.identifier;
        // The prefixes are 14 and 13 characters long: "allow-atelier-relay" leaves "relay", so its
        // allow list must be exactly atelier_relay and its deny list empty.
        std::string kind = permission.identifier.substr(allow ? 14 : 13);
        const auto& named = allow ? permission.allow : permission.deny;
        const auto& other = allow ? permission.deny : permission.allow;
        EXPECT_EQ(named, std::vector<std::string>{"atelier_" + kind}) << permission.identifier;
        EXPECT_TRUE(other.empty()) << permission.identifier;
    }
}

TEST(AppConfig, TheSiteSetResolvesAgainstTheManifest) {
    auto config = load_app_config();
    ASSERT_TRUE(config);
    PermissionSet site = site_permission_set("https://orvanel.app");
    EXPECT_EQ(site.remote_urls, std::vector<std::string>{"https://orvanel.app/*"});
    EXPECT_EQ(site.permissions.size(), 17u);
    for (const std::string& identifier : site.permissions) {
        // Identifiers with a colon are not looked up in config->permissions; the next test
        // searches facility_permissions as well.
        if (identifier.find(':') != std::string::npos) {
            continue;  // a facility's own identifier
        }
        bool known = false;
        for (const CommandPermission& permission : config->permissions) {
            known = known || permission.identifier == identifier;
        }
        EXPECT_TRUE(known) << identifier;
    }
}

TEST(AppConfig, EverySiteIdentifierResolvesAndTheFacilitiesNameNothingMore) {
    auto config = load_app_config();
    ASSERT_TRUE(config);
    std::vector<CommandPermission> all = config->permissions;
    all.insert(all.end(), config->facility_permissions.begin(), config->facility_permissions.end());
    for (const std::string& identifier : site_permission_set("https://orvanel.app").permissions) {
        auto found = std::find_if(all.begin(), all.end(), [&](const CommandPermission& p) {
            return p.identifier == identifier;
        });
        ASSERT_NE(found, all.end()) << identifier;
        // The manifest's deny permissions have an empty allow list, so one that slipped into the
        // site's set would fail here.
        EXPECT_FALSE(found->allow.empty()) << identifier;
    }
    std::vector<std::string> commands;
    for (const CommandPermission& permission : config->facility_permissions) {
        commands.insert(commands.end(), permission.allow.begin(), permission.allow.end());
    }
    // Several permissions may allow the same command, and unique drops only equal neighbours, so
    // the list is sorted first; the expected names stand in that order too.
    std::sort(commands.begin(), commands.end());
    commands.erase(std::unique(commands.begin(), commands.end()), commands.end());
    EXPECT_EQ(commands,
              (std::vector<std::string>{
                  "core:path:basename", "core:path:dirname", "core:path:extname",
                  "core:path:is_absolute", "core:path:join", "core:path:normalize",
                  "core:path:resolve", "core:path:resolve_directory", "dialog:open", "fs:exists",
                  "fs:mkdir", "fs:read_dir", "fs:read_file", "fs:read_text_file", "fs:remove",
                  "fs:stat", "fs:write_file", "fs:write_text_file"}));
}

// Every field but the version is fixed and well formed, so a refusal in the tests below points to
// the version or to the manifest.
std::string config_with_version(std::string_view version) {
    Json document = {{"product_name", "Orvanel"},
                     {"executable", "orvanel"},
                     {"version", version},
                     {"identifier", "com.orvanel.app"},
                     {"security", {{"csp", "default-src 'self'"}}}};
    return to_json_text(document);
}

TEST(AppConfig, VersionMustBeSemantic) {
    const std::string manifest = R"({"permissions":[]})";
    EXPECT_TRUE(parse_app_config(config_with_version("1.2.3-rc.1"), manifest));
    // Too few parts, too many, a leading v, a leading zero, and nothing at all.
    for (const char* version : {"0.3", "0.3.3.1", "v0.3.3", "01.3.3", ""}) {
        auto config = parse_app_config(config_with_version(version), manifest);
        ASSERT_FALSE(config) << version;
        EXPECT_NE(config.error().find("not a semantic version"), std::string::npos);
    }
}

TEST(AppConfig, RefusesMalformedDocuments) {
    const std::string manifest = R"({"permissions":[]})";
    EXPECT_FALSE(parse_app_config("not json", manifest));
    EXPECT_FALSE(parse_app_config(R"({"product_name":"Orvanel"})", manifest));
    // From here the configuration is good and the manifest is at fault: first no permissions list,
    // then an entry with an identifier but neither allow nor deny.
    EXPECT_FALSE(parse_app_config(config_with_version("0.3.3"), "{}"));
    EXPECT_FALSE(
        parse_app_config(config_with_version("0.3.3"), R"({"permissions":[{"identifier":"x"}]})"));
}

}  // namespace
}  // namespace orvanel::shell
