// The release manifest the update server answers with.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace orvanel::update {

struct Release {
    std::string version;    // a semantic version
    std::string url;        // where the package is
    std::string signature;  // base64 text of the package's minisign signature
};

// Reads `version`, and `url` and `signature` from the top level or else from the first entry of
// the `platforms` object named in `platform_keys`. `notes` and `pub_date` are allowed and not
// used.
std::expected<Release, std::string> read_manifest(std::string_view text,
                                                  const std::vector<std::string>& platform_keys);

}  // namespace orvanel::update
