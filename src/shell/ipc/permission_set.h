// A permission set: which pages of which windows may call which commands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvanel::shell {

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> windows;      // window labels
    bool local = false;                    // applies to the local pages
    std::vector<std::string> remote_urls;  // URL patterns of the remote pages it applies to
    std::vector<std::string> permissions;  // identifiers, in order
};

// The one set the shell grants: the site's own pages in the main window.
PermissionSet site_permission_set(std::string_view origin_text);

}  // namespace orvanel::shell
