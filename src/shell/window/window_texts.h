// What the window's own widgets (the prompt, the find bar) and its pages in place of a failed
// one say, in the user's language: English, French, German or Italian, chosen as the start page
// chooses. No GUI header here.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "shell/window/site_permissions.h"

namespace orvanel::shell {

struct WindowTexts {
    std::string_view language;  // its web tag, for the pages' lang attribute
    std::string_view allow;
    std::string_view block;
    std::string_view close;     // the prompt's and the find bar's close button
    std::string_view find;      // the find bar's entry
    std::string_view previous;  // the find bar's buttons
    std::string_view next;
    std::string_view no_match;  // said when the page holds no match
    // The prompt's questions in the order of PermissionKind, "{origin}" where the asker goes.
    std::array<std::string_view, 7> questions;
    // The page in place of one whose web process ended twice, and its button.
    std::string_view stopped;
    std::string_view reload;
    // The page in place of one of a site that does not answer, and its button.
    std::string_view unreachable;
    std::string_view try_again;
};

// The texts for the most preferred language of `languages` (web tags, "de-CH"), by its first
// two letters exactly ("en", "de", "it"); anything else, or none, is French, the start page's own.
const WindowTexts& window_texts(const std::vector<std::string>& languages);

// "127.0.0.1:8080 wants to show notifications", in the language of `texts`.
std::string permission_question(const WindowTexts& texts, PermissionKind kind,
                                std::string_view asker);

}  // namespace orvanel::shell
