// What the window answers when a page asks for a permission, and what it tells a page that only
// queries one; decisions only, no GUI header. The engine on Windows asks the user for these, so
// the window asks too, but only for the site's own page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"

namespace orvanel::shell {

// The requests the window asks the user about; anything else is left to the engine.
enum class PermissionKind {
    notifications,
    geolocation,
    camera,
    camera_and_microphone,
    microphone,
    display_capture,
    clipboard_read,
};

enum class PermissionAnswer { grant, ask, refuse };

// For a request made while `page_url` is the top-level page: the microphone is granted without
// a prompt on the site's page (the microphone rule); every other kind is asked about there,
// unless `granted_before` says the engine still holds the user's grant of that kind for the
// page (it then needs no second answer); on any other page (or text that is no URL) the
// request is refused without a prompt.
PermissionAnswer permission_answer(PermissionKind kind, std::string_view page_url,
                                   const Url& shell_origin, bool granted_before = false);

// The kind a permission query names ("notifications", "geolocation", "camera", "microphone",
// "display-capture", "clipboard-read"); none for names the window leaves to the engine.
std::optional<PermissionKind> queried_permission(std::string_view name);

enum class PermissionState { granted, prompt, denied };

// What a query from a document of `asking_origin` learns while `page_url` is the top-level
// page: what a request would do. A frame of another origin is refused, so it reads "denied".
PermissionState queried_state(PermissionKind kind, std::string_view page_url,
                              std::string_view asking_origin, const Url& shell_origin,
                              bool granted_before);

// The asker as the prompt names it: the host, with its port when the address gives one
// ("127.0.0.1:8080", "orvanel.app"); empty for text that is no URL.
std::string asking_origin_text(std::string_view page_url);

}  // namespace orvanel::shell
