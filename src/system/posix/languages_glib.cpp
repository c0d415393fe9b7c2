// The desktop's languages on GLib, which reads the locale variables the way gettext does.
#include <glib.h>

#include "system/languages.h"

namespace orvanel::system {

std::vector<std::string> desktop_language_names() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr;
         ++name) {
        names.emplace_back(*name);
    }
    return names;
}

}  // namespace orvanel::system
