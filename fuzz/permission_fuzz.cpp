// Permission patterns and manifests: no input crashes the matcher or the readers, and a web page
// always matches the pattern made of its own origin and "/*".
#include <cstdlib>
#include <string>

#include "base/url.h"
#include "fuzz_input.h"
#include "shell/config/app_config.h"
#include "shell/ipc/permission_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 2);
    (void)orvanel::shell::url_matches_pattern(parts[0], parts[1]);
    (void)orvanel::shell::is_local_page(parts[0]);
    (void)orvanel::shell::parse_permission_manifest(parts[1]);
    (void)orvanel::shell::parse_app_config(parts[0], parts[1]);

    const auto url = orvanel::Url::parse(parts[0]);
    if (url && (url->scheme() == "https" || url->scheme() == "http") &&
        !orvanel::shell::url_matches_pattern(url->href(), url->origin() + "/*"))
        std::abort();
    return 0;
}
