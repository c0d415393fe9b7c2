/*
 * Follows a libcurl result code to the words reported for it. curl_failure_kind sorts the code,
 * using whether the request was sent; failure_of combines that kind with whether the body had
 * started; client_error turns the outcome into text and adds the address when it has one.
 */
#include "atelier/web/client_errors.h"

#include <gtest/gtest.h>

#include "system/posix/http_curl.h"

namespace orvanel::atelier {
namespace {

struct CodeCase {
    CURLcode code;
    bool body_started;
    std::string words;
    // Last and false by default, so only rows where sending matters need to state it.
    bool request_sent = false;
};

TEST(ClientErrors, SortsLibcurlCodesIntoTheSitesWords) {
    // Some codes appear twice because the code alone does not decide: an abort by callback is a
    // body error once the body has started and a sending error before.
    const CodeCase cases[] = {
        {CURLE_URL_MALFORMAT, false, "builder error"},
        {CURLE_COULDNT_RESOLVE_HOST, false, "error sending request"},
        {CURLE_COULDNT_CONNECT, false, "error sending request"},
        {CURLE_OPERATION_TIMEDOUT, false, "error sending request"},
        {CURLE_PEER_FAILED_VERIFICATION, false, "error sending request"},
        {CURLE_SSL_CONNECT_ERROR, false, "error sending request"},
        {CURLE_GOT_NOTHING, false, "error sending request"},
        {CURLE_TOO_MANY_REDIRECTS, false, "error following redirect"},
        {CURLE_PARTIAL_FILE, true, "request or response body error"},
        {CURLE_RECV_ERROR, true, "request or response body error"},
        {CURLE_ABORTED_BY_CALLBACK, true, "request or response body error"},
        {CURLE_ABORTED_BY_CALLBACK, false, "error sending request"},
        {CURLE_BAD_CONTENT_ENCODING, true, "error decoding response body"},
        // The request went out and the reply was not HTTP/1.x with a status code.
        {CURLE_UNSUPPORTED_PROTOCOL, false, "error sending request", true},
        {CURLE_UNSUPPORTED_PROTOCOL, false, "builder error", false},
    };
    for (const CodeCase& c : cases) {
        const auto kind = system::curl_failure_kind(c.code, c.request_sent);
        // Passing no address keeps the suffix out, so the bare words can be compared.
        EXPECT_EQ(client_error(failure_of(kind, c.body_started), std::nullopt), c.words)
            << curl_easy_strerror(c.code) << (c.body_started ? " in the body" : "")
            << (c.request_sent ? " after sending" : "");
    }
}

TEST(ClientErrors, NameTheAddressWhenKnown) {
    EXPECT_EQ(client_error(ClientFailure::sending, "http://a.test/x"),
              "error sending request for url (http://a.test/x)");
    EXPECT_EQ(client_error(ClientFailure::builder, std::nullopt), "builder error");
}

}  // namespace
}  // namespace orvanel::atelier
