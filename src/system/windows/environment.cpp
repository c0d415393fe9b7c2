// The wide environment: the narrow one is in the ANSI code page, which cannot hold every name.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdlib>

#include "system/environment.h"
#include "system/owner.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {

std::optional<std::string> environment_value(const char* name) {
    if (const wchar_t* value = ::_wgetenv(wide_from_utf8(name).c_str()))
        return utf8_from_wide(value);
    return std::nullopt;
}

namespace {

void free_local(wchar_t** list) {
    ::LocalFree(list);
}

}  // namespace

std::vector<std::string> program_arguments(int, char**) {
    int count = 0;
    const Owner<wchar_t*, free_local> list(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    for (int i = 1; list && i < count; ++i)
        arguments.push_back(utf8_from_wide(list.get()[i]));
    return arguments;
}

}  // namespace orvanel::system
