/*
 * Takes the origin the engine reported and the one parsed from the window's page address, and
 * passes the call only when the two texts are equal.
 */
#include "shell/ipc/caller.h"

#include "base/url.h"

namespace orvanel::shell {

std::expected<void, std::string> check_caller(const CallerFacts& facts) {
    // Every failed step gives this one message.
    const std::string refused = "the call does not come from the page shown in the window";
    if (facts.origin.empty() || facts.origin == "null") {
        return std::unexpected(refused);
    }
    auto page = Url::parse(facts.page_url);
    if (!page) {
        return std::unexpected(refused);
    }
    std::string page_origin = page->origin();
    if (page_origin == "null" || page_origin != facts.origin) {
        return std::unexpected(refused);
    }
    return {};
}

}  // namespace orvanel::shell
