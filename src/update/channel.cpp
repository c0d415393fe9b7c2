/*
 * Fills a channel from the key and version compiled in and the running copy, leaving the endpoint
 * to the caller.
 */
#include "base/version.h"
#include "update/update.h"

namespace orvanel::update {

UpdateChannel built_in_channel(Url endpoint) {
    return {.endpoint = std::move(endpoint),
            .public_key = OV_UPDATE_PUBKEY,
            .copy = running_copy(),
            .version = OV_VERSION,
            .ca_file = {}};
}

}  // namespace orvanel::update
