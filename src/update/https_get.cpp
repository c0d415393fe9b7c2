#include "update/https_get.h"

#include <curl/curl.h>

#include <memory>

namespace orvanel::update {

namespace {

struct Body {
    std::string bytes;
    std::size_t max_bytes = 0;
    bool too_long = false;
};

// Called by libcurl: no exception may leave it.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* body = static_cast<Body*>(user);
    const std::size_t length = size * count;
    if (body->bytes.size() + length > body->max_bytes) {
        body->too_long = true;
        return 0;
    }
    try {
        body->bytes.append(data, length);
    } catch (...) {
        return 0;
    }
    return length;
}

}  // namespace

std::expected<HttpsAnswer, std::string> https_get(const std::string& url,
                                                  const HttpsOptions& options) {
    // Once, instead of the implicit set-up curl_easy_init would do on every first use.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        return std::unexpected(curl_easy_strerror(initialised));
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   curl_easy_cleanup);
    if (!curl)
        return std::unexpected("the HTTP client could not be started");
    Body body;
    body.max_bytes = options.max_bytes;
    char error[CURL_ERROR_SIZE] = "";
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "Orvanel/" OV_VERSION);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A server that stops sending must not hold the update thread forever.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    if (!options.ca_file.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, options.ca_file.c_str());
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    const CURLcode result = curl_easy_perform(handle);
    if (body.too_long) {
        return std::unexpected("the answer of " + url + " is longer than " +
                               std::to_string(options.max_bytes) + " bytes");
    }
    if (result != CURLE_OK) {
        return std::unexpected(error[0] != '\0' ? std::string(error)
                                                : std::string(curl_easy_strerror(result)));
    }
    HttpsAnswer answer;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(body.bytes);
    return answer;
}

}  // namespace orvanel::update
