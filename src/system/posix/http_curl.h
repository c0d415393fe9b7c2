// libcurl's result codes sorted into the HTTP client's failure kinds (the Linux client's own
// table, open to tests).
#pragma once

#include <curl/curl.h>

#include "system/http.h"

namespace orvanel::system {

// A code that could come from setting up counts as `transfer` once the request was sent: the
// reply broke the rules (an HTTP/0.9 answer, a status line without a code), not the request.
HttpFailureKind curl_failure_kind(CURLcode code, bool request_sent);

}  // namespace orvanel::system
