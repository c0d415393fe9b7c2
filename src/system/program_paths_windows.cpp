/*
 * Asks the Windows API for both paths, each with its own way of telling that the buffer was too
 * small.
 */
#include <windows.h>

#include <string>

#include "system/program_paths.h"

namespace orvanel::system {

std::filesystem::path this_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        // A length equal to the buffer size means a truncated name, so only a smaller one is
        // complete; the buffer grows from 260 to 520, 1040 and so on.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // the name was cut short
    }
}

std::filesystem::path system_program(std::string_view name) {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // When the buffer is too small, the call returns the size it needs, which is never below the
    // buffer's own.
    if (length == 0 || length >= folder.size())
        return {};
    folder.resize(length);
    // The char8_t string makes the path read the name as UTF-8, not in the active code page.
    return std::filesystem::path(folder) /
           std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace orvanel::system
