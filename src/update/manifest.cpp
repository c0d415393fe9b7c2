/*
 * Turns the manifest text into the version, url and signature of one package. The version is
 * checked first because both places that can describe a package, the top level and an entry of
 * `platforms`, share it and go through the same helper. Failures come back as text, and the
 * signature is passed on without being checked here.
 */
#include "update/manifest.h"

#include "base/json.h"
#include "base/semver.h"

namespace orvanel::update {

namespace {

std::expected<Release, std::string> package_of(const Json& entry, std::string version) {
    const std::string* url = string_member(entry, "url");
    const std::string* signature = string_member(entry, "signature");
    if (url == nullptr)
        return std::unexpected("the release manifest names no package url");
    if (signature == nullptr) {
        return std::unexpected("the release manifest has no signature for the package");
    }
    return Release{std::move(version), *url, *signature};
}

}  // namespace

std::expected<Release, std::string> read_manifest(std::string_view text,
                                                  const std::vector<std::string>& platform_keys) {
    const Json manifest = parse_or_null(text);
    if (!manifest.is_object())
        return std::unexpected("the release manifest is not a JSON object");
    const std::string* version = string_member(manifest, "version");
    if (version == nullptr)
        return std::unexpected("the release manifest has no version");
    if (!parse_semver(*version)) {
        return std::unexpected("the release manifest's version is not a semantic version: " +
                               *version);
    }
    // Presence alone decides: with a top-level `url`, whatever its type, `platforms` is not
    // consulted.
    if (manifest.contains("url"))
        return package_of(manifest, *version);
    const Json* platforms = member_of_type(manifest, "platforms", Json::value_t::object);
    if (platforms != nullptr) {
        // The caller's order is the preference. The first key that holds an object wins, so an
        // entry without a url or signature is an error and later keys are not tried.
        for (const std::string& key : platform_keys) {
            if (const Json* entry = member_of_type(*platforms, key, Json::value_t::object)) {
                return package_of(*entry, *version);
            }
        }
    }
    // Keys "a" and "b" are reported as "a or b".
    std::string names;
    for (const std::string& key : platform_keys)
        names += (names.empty() ? "" : " or ") + key;
    return std::unexpected("the release manifest has no package for " + names);
}

}  // namespace orvanel::update
