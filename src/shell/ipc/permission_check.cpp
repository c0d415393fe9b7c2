/*
 * Answers whether a page may run a command by walking the permission sets. permission_for keeps
 * the sets that set_applies accepts for the caller's window and page, looks up their identifiers
 * in the manifest and gathers allows and denies from all of them before it decides. Addresses are
 * parsed before they are compared, and a page address that does not parse matches no set.
 */
#include "shell/ipc/permission_check.h"

#include <algorithm>

#include "base/url.h"
#include "shell/config/local_address.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// Glob matching where "*" matches any run of characters, "/" included; nothing else is special.
bool glob_matches(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    // Only the last star is remembered; on a mismatch it takes one character more and matching
    // restarts behind it. With "/a*c" and "/abcbc" the star takes nothing, "b", "bc", then "bcb",
    // and the last "c" fits.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

const CommandPermission* find_permission(const std::vector<CommandPermission>& manifest,
                                         std::string_view identifier) {
    auto found = std::find_if(manifest.begin(), manifest.end(), [&](const CommandPermission& p) {
        return p.identifier == identifier;
    });
    // Points into manifest, so it holds only while that vector is unchanged; of two equal
    // identifiers the first counts.
    return found == manifest.end() ? nullptr : &*found;
}

bool names(const std::vector<std::string>& commands, std::string_view command) {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

std::string not_allowed(std::string_view command) {
    return "the command \"" + echoed(command) + "\" is not allowed for this page";
}

}  // namespace

bool url_matches_pattern(std::string_view url, std::string_view pattern) {
    auto page = Url::parse(url);
    auto wanted = Url::parse(pattern);
    if (!page || !wanted || !page->has_host() || !wanted->has_host() || wanted->has_opaque_path()) {
        return false;
    }
    return page->scheme() == wanted->scheme() && page->hostname() == wanted->hostname() &&
           page->port() == wanted->port() && glob_matches(wanted->pathname(), page->pathname());
}

bool is_local_page(std::string_view url) {
    auto page = Url::parse(url);
    return page && page->scheme() == kLocalScheme;
}

bool set_applies(const PermissionSet& set, const Caller& caller) {
    if (!names(set.windows, caller.window)) {
        return false;
    }
    // A local page is judged by this flag alone; its address is not held against remote_urls.
    if (is_local_page(caller.page_url)) {
        return set.local;
    }
    return std::any_of(
        set.remote_urls.begin(), set.remote_urls.end(),
        [&](const std::string& pattern) { return url_matches_pattern(caller.page_url, pattern); });
}

std::expected<void, std::string> permission_for(const Caller& caller, std::string_view command,
                                                const std::vector<PermissionSet>& sets,
                                                const std::vector<CommandPermission>& manifest) {
    // The events of the long jobs go to the pages that may start them, and to no other.
    if (command == kEventsCommand) {
        // One followed command allowed is enough; the refusal below names the events command,
        // since that is what the page called.
        for (std::string_view followed : followed_commands()) {
            if (permission_for(caller, followed, sets, manifest)) {
                return {};
            }
        }
        return std::unexpected(not_allowed(command));
    }
    bool allowed = false;
    bool denied = false;
    // No early exit: a deny in a later set must still count. If one set allows the command and
    // another denies it, the call is refused in either order.
    for (const PermissionSet& set : sets) {
        if (!set_applies(set, caller)) {
            continue;
        }
        for (const std::string& identifier : set.permissions) {
            // An identifier no manifest knows grants nothing.
            if (const CommandPermission* permission = find_permission(manifest, identifier)) {
                allowed = allowed || names(permission->allow, command);
                denied = denied || names(permission->deny, command);
            }
        }
    }
    if (allowed && !denied) {
        return {};
    }
    return std::unexpected(not_allowed(command));
}

}  // namespace orvanel::shell
