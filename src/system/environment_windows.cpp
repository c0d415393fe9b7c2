// The wide environment: the narrow one is in the ANSI code page, which cannot hold every name.
#include <cstdlib>

#include "system/environment.h"
#include "system/wide_text.h"

namespace orvanel::system {

std::optional<std::string> environment_value(const char* name) {
    if (const wchar_t* value = ::_wgetenv(wide_from_utf8(name).c_str()))
        return utf8_from_wide(value);
    return std::nullopt;
}

}  // namespace orvanel::system
