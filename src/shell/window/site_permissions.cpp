/*
 * Settles a permission from the top-level page's address, and tells a query what a request would
 * get. A request goes straight to permission_answer; a query has its name turned into a kind, then
 * queried_state checks the asking origin and relies on the same permission_answer. Nothing is
 * stored here: the caller says whether an earlier grant still holds.
 */
#include "shell/window/site_permissions.h"

#include <array>
#include <utility>

#include "shell/window/window_rules.h"

namespace orvanel::shell {
namespace {

bool on_site_page(std::string_view page_url, const Url& shell_origin) {
    auto page = Url::parse(page_url);
    return page && page->same_origin(shell_origin);
}

}  // namespace

PermissionAnswer permission_answer(PermissionKind kind, std::string_view page_url,
                                   const Url& shell_origin, bool granted_before) {
    // Camera together with microphone is a kind of its own, so it does not pass here and is asked
    // about.
    if (kind == PermissionKind::microphone && microphone_granted(page_url, shell_origin)) {
        return PermissionAnswer::grant;
    }
    // Comes before granted_before is read, so an earlier grant counts for nothing on another
    // site's page.
    if (!on_site_page(page_url, shell_origin)) {
        return PermissionAnswer::refuse;
    }
    return granted_before ? PermissionAnswer::grant : PermissionAnswer::ask;
}

std::optional<PermissionKind> queried_permission(std::string_view name) {
    // Names match exactly; camera_and_microphone has none, so a query learns about each device
    // separately.
    static constexpr std::array<std::pair<std::string_view, PermissionKind>, 6> kNames = {{
        {"notifications", PermissionKind::notifications},
        {"geolocation", PermissionKind::geolocation},
        {"camera", PermissionKind::camera},
        {"microphone", PermissionKind::microphone},
        {"display-capture", PermissionKind::display_capture},
        {"clipboard-read", PermissionKind::clipboard_read},
    }};
    for (const auto& [known, kind] : kNames) {
        if (name == known) {
            return kind;
        }
    }
    return std::nullopt;
}

PermissionState queried_state(PermissionKind kind, std::string_view page_url,
                              std::string_view asking_origin, const Url& shell_origin,
                              bool granted_before) {
    auto page = Url::parse(page_url);
    auto asker = Url::parse(asking_origin);
    // permission_answer sees only the top-level page, so without this check a frame of another
    // origin would read that page's state.
    if (!page || !asker || !page->same_origin(*asker)) {
        return PermissionState::denied;
    }
    switch (permission_answer(kind, page_url, shell_origin, granted_before)) {
        case PermissionAnswer::grant:
            return PermissionState::granted;
        case PermissionAnswer::ask:
            return PermissionState::prompt;
        case PermissionAnswer::refuse:
            break;
    }
    return PermissionState::denied;
}

// Only the host is read, so the origin the prompt stored with a request serves as well as a full
// address.
std::string asking_origin_text(std::string_view page_url) {
    auto page = Url::parse(page_url);
    return page ? page->host() : std::string();
}

}  // namespace orvanel::shell
