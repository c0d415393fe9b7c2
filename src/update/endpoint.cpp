/*
 * An address is made in two stages. The first joins origin and token into an endpoint whose
 * placeholders survive parsing, and the second fills them in for one package kind and version. The
 * system and processor are fixed when the program is built, and an unlisted one stops the build.
 */
#include "update/endpoint.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "update/running_copy.h"

namespace orvanel::update {

#if defined(__linux__)
// The extern declaration in endpoint.h gives these constants external linkage; a namespace-scope
// const would otherwise be private to its source file.
const std::string_view kTarget = "linux";
#elif defined(_WIN32)
const std::string_view kTarget = "windows";
#elif defined(__APPLE__)
const std::string_view kTarget = "darwin";
#else
#error "no update target for this operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
const std::string_view kArch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
const std::string_view kArch = "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
const std::string_view kArch = "i686";
#elif defined(__arm__)
const std::string_view kArch = "armv7";
#else
#error "no update architecture for this processor"
#endif

std::expected<Url, std::string> update_endpoint_with(std::string_view origin_text,
                                                     std::string_view token) {
    // Strips every trailing slash, so that an origin ending in "//" still gives a single slash
    // before "app".
    while (origin_text.ends_with('/'))
        origin_text.remove_suffix(1);
    const std::string joined = std::string(origin_text) + "/app/" + std::string(token) +
                               "/update/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}";
    // Parsing may percent-encode the braces in the path, which is why request_url() looks for both
    // spellings.
    return Url::parse_with_reason(joined);
}

std::expected<Url, std::string> update_endpoint(std::string_view origin_text) {
    return update_endpoint_with(origin_text, OV_UPDATE_TOKEN);
}

std::string request_url(std::string_view endpoint, PackageKind kind, std::string_view version) {
    const std::array<std::pair<std::string_view, std::string_view>, 4> values = {{
        {"target", kTarget},
        {"arch", kArch},
        {"bundle_type", bundle_type(kind)},
        {"current_version", version},
    }};
    std::string url(endpoint);
    // On 64-bit Linux, "/{{target}}/%7B%7Barch%7D%7D" becomes "/linux/x86_64". Values go in as
    // they are, without percent-encoding, and a placeholder that is absent changes nothing.
    for (const auto& [name, value] : values) {
        const std::string written = "{{" + std::string(name) + "}}";
        const std::string encoded = "%7B%7B" + std::string(name) + "%7D%7D";
        url = replace_all(replace_all(url, written, value), encoded, value);
    }
    return url;
}

}  // namespace orvanel::update
