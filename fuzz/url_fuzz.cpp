// The URL parser: no input crashes it, and parsing a URL's href gives the same href (the
// serialisation is a fixed point), also for references joined to a base.
#include <cstdlib>

#include "base/url.h"
#include "fuzz_input.h"

namespace {

void check_round_trip(const orvanel::Url& url) {
    const std::string href = url.href();
    const auto again = orvanel::Url::parse(href);
    if (!again || again->href() != href)
        std::abort();
    (void)url.origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvanel::fuzz::split_input(data, size, 2);
    const auto url = orvanel::Url::parse(parts[0]);
    if (!url)
        return 0;
    check_round_trip(*url);
    if (const auto joined = url->join(parts[1]))
        check_round_trip(*joined);
    return 0;
}
