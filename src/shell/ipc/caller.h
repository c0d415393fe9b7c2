// The first check of every IPC call, before anything else runs: the call must come from the
// page the window shows. No GUI header.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace orvanel::shell {

// What the window's channel knows about the sender of a call when it arrives.
struct CallerFacts {
    std::string_view origin;    // of the document that called, as its engine tells it; "" if none
    std::string_view page_url;  // the window's page, recorded when its main frame committed
};

// Ok when the document that called has the origin of the window's page. A call whose engine
// told no origin, from a document of the opaque origin "null" (a sandboxed frame), from a
// document of another origin, or while the page has an opaque origin (the local start page, a
// data: page) is refused with the message the page's promise rejects with.
std::expected<void, std::string> check_caller(const CallerFacts& facts);

}  // namespace orvanel::shell
