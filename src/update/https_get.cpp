/*
 * Fetches one address into memory with a new client for each call. The body callback gathers the
 * data and ends the transfer by returning false, and a flag it shares with the function records
 * whether length was the reason. HTTP status codes are handed to the caller without being judged
 * here.
 */
#include "update/https_get.h"

#include <new>

#include "base/version.h"
#include "system/http.h"

namespace orvanel::update {

std::expected<HttpsAnswer, std::string> https_get(const std::string& url,
                                                  const HttpsOptions& options) {
    auto client = system::HttpClient::create({
        .user_agent = "Orvanel/" OV_VERSION,
        .protocols = "https",
        .follow_redirects = 10,
        .redirect_protocols = "https",
        // A server that stops sending must not hold the update thread forever.
        .connect_timeout = std::chrono::seconds(30),
        .stall_limit = std::chrono::seconds(60),
        .ca_file = options.ca_file,
    });
    if (!client)
        return std::unexpected(client.error().message);
    std::string body;
    bool too_long = false;
    const auto answered = client->get({
        .url = url,
        .on_body =
            [&](std::string_view data) {
                // Tested before appending, so the body never exceeds the limit: with 90 of 100
                // bytes held, a piece of 10 is taken and one of 11 stops the transfer.
                if (body.size() + data.size() > options.max_bytes) {
                    too_long = true;
                    return false;
                }
                // Running out of memory ends the transfer instead of throwing through the client's
                // code.
                try {
                    body.append(data);
                } catch (const std::bad_alloc&) {
                    return false;  // reported as the client's failure to take the data
                }
                return true;
            },
    });
    // Comes before the client's own result, so that a transfer stopped for its length is reported
    // with the limit and not as a general failure.
    if (too_long) {
        return std::unexpected("the answer of " + url + " is longer than " +
                               std::to_string(options.max_bytes) + " bytes");
    }
    if (!answered)
        return std::unexpected(answered.error().message);
    return HttpsAnswer{.status = answered->status, .body = std::move(body)};
}

}  // namespace orvanel::update
