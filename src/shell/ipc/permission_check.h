// Deciding a call: which permission sets apply to the calling page, and whether they grant the
// command. Decisions only, no GUI header.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config/app_config.h"
#include "shell/ipc/permission_set.h"

namespace orvanel::shell {

// Where a call comes from: the window's label and the page it showed when the call arrived.
struct Caller {
    std::string_view window;
    std::string_view page_url;
};

// True when `url` matches the remote URL pattern `pattern` ("https://host:port/path/*"): the same
// scheme, host and port, and a path that matches the pattern's path, where each "*" stands for
// any run of characters. Query, fragment and credentials are not compared.
bool url_matches_pattern(std::string_view url, std::string_view pattern);

// True for the pages the program serves itself.
bool is_local_page(std::string_view url);

// True when `set` applies to the caller: its window is listed, and the page is local and the set
// covers local pages, or the page is remote and matches one of the set's patterns.
bool set_applies(const PermissionSet& set, const Caller& caller);

// Allowed when a set that applies to the caller grants `command` and none denies it; anything
// else is refused (deny by default), with the message the page's promise rejects with.
std::expected<void, std::string> permission_for(const Caller& caller, std::string_view command,
                                                const std::vector<PermissionSet>& sets,
                                                const std::vector<CommandPermission>& manifest);

}  // namespace orvanel::shell
