// Serves the embedded start page from memory under the program's own scheme.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace orvanel::shell {

// Every answer, a missing file included, carries `csp` as its Content-Security-Policy header.
void register_local_pages(WebKitWebContext* context, std::string csp);

}  // namespace orvanel::shell
