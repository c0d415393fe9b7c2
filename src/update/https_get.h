// GET over https only, the answer held in memory.
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace orvanel::update {

struct HttpsAnswer {
    long status = 0;
    std::string body;
};

struct HttpsOptions {
    std::size_t max_bytes = 0;  // a longer body fails the request
    std::string ca_file;        // tests only: trust this certificate authority alone
};

// Follows redirects to https addresses only. A transport failure gives libcurl's message.
std::expected<HttpsAnswer, std::string> https_get(const std::string& url,
                                                  const HttpsOptions& options);

}  // namespace orvanel::update
