#include "base/languages.h"

#include <glib.h>

#include <algorithm>
#include <string_view>

namespace orvanel {

std::vector<std::string> preferred_languages() {
    std::vector<std::string> tags;
    for (const gchar* const* name = g_get_language_names(); *name; ++name) {
        std::string_view locale = *name;
        // "en_GB.UTF-8@euro": the codeset and the modifier say nothing about the language.
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX") {
            continue;
        }
        std::string tag(locale);
        std::replace(tag.begin(), tag.end(), '_', '-');
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

std::vector<std::string> locale_language_names() {
    std::vector<std::string> names;
    for (const gchar* const* name = g_get_language_names(); name != nullptr && *name != nullptr;
         ++name) {
        names.emplace_back(*name);
    }
    return names;
}

}  // namespace orvanel
