// The user's preferred UI languages from the Windows settings, as language names ("fr-FR").
#include <windows.h>

#include "system/languages.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {

std::vector<std::string> desktop_language_names() {
    ULONG count = 0;
    ULONG size = 0;
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size))
        return {};
    std::wstring buffer(size, L'\0');
    if (!::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, buffer.data(), &size))
        return {};
    // A list of names, each ended by a NUL, with one more NUL at its end.
    std::vector<std::string> names;
    for (std::wstring_view rest(buffer.data(), size); !rest.empty() && rest.front() != L'\0';) {
        const std::wstring_view name = rest.substr(0, rest.find(L'\0'));
        names.push_back(utf8_from_wide(name));
        rest.remove_prefix(std::min(rest.size(), name.size() + 1));
    }
    return names;
}

}  // namespace orvanel::system
