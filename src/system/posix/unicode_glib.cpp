// Case mapping on GLib.
#include <glib.h>

#include "system/glib_owners.h"
#include "system/unicode.h"

namespace orvanel::system {

std::string lower_case_utf8(std::string_view valid) {
    // The length goes along because a string_view need not end in a null; GLib returns a new
    // string, held here while it is copied.
    const GCharPtr lowered(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())));
    return {lowered.get()};
}

char32_t lower_case_scalar(char32_t c) {
    return static_cast<char32_t>(g_unichar_tolower(static_cast<gunichar>(c)));
}

}  // namespace orvanel::system
