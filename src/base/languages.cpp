/*
 * Turns the desktop's locale names into web language tags, keeping their order of preference, and
 * also hands the same names on unchanged for readers that want the locale spelling.
 */
#include "base/languages.h"

#include <algorithm>
#include <string_view>

#include "system/languages.h"

namespace orvanel {

std::vector<std::string> preferred_languages() {
    std::vector<std::string> tags;
    for (const std::string& name : system::desktop_language_names()) {
        std::string_view locale = name;
        // "en_GB.UTF-8@euro": the codeset and the modifier say nothing about the language.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // Tested after the cut, so "C.UTF-8" is skipped as well.
        if (locale.empty() || locale == "C" || locale == "POSIX") {
            continue;
        }
        std::string tag(locale);
        std::replace(tag.begin(), tag.end(), '_', '-');
        // Names that differ only in codeset, such as "de_CH.UTF-8" and "de_CH", become one tag,
        // which keeps its earliest place.
        if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
            tags.push_back(std::move(tag));
        }
    }
    return tags;
}

std::vector<std::string> locale_language_names() {
    return system::desktop_language_names();
}

}  // namespace orvanel
