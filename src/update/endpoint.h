// The update endpoint, and the address of a check: the endpoint with its placeholders filled
// in for this copy.
#pragma once

#include <string>
#include <string_view>

#include "update/update.h"

namespace orvanel::update {

// The operating system and processor of this build as the endpoint names them.
extern const std::string_view kTarget;  // "linux"
extern const std::string_view kArch;    // "x86_64"

// The update endpoint for `origin_text` with the given update token.
std::expected<Url, std::string> update_endpoint_with(std::string_view origin_text,
                                                     std::string_view token);

// Replaces {{target}}, {{arch}}, {{bundle_type}} and {{current_version}}, both as written and
// percent-encoded as a URL parser leaves them in a path.
std::string request_url(std::string_view endpoint, PackageKind kind, std::string_view version);

}  // namespace orvanel::update
