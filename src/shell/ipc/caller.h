// The first check of every IPC call, before anything else runs: the call must come from the
// page the window shows. No GUI header.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::shell {

// What the transport knows about a request when it arrives.
struct IpcRequestFacts {
    std::string_view method;
    std::optional<std::string_view> origin;  // the Origin header, when the request has one
    std::string_view page_url;  // the window's page, recorded when its main frame committed
};

// Ok when the request is a POST whose Origin is the origin of the window's page. A request
// without an Origin (an image, a navigation), with the Origin "null" (a sandboxed frame), from
// a frame of another origin, or while the page has an opaque origin (the local start page, a
// data: page) is refused with the message the page's promise rejects with.
std::expected<void, std::string> check_caller(const IpcRequestFacts& facts);

}  // namespace orvanel::shell
