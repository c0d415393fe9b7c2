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
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);  // the name was cut short
    }
}

namespace {

using FolderQuery = UINT(WINAPI*)(LPWSTR, UINT);

// The file `name` in the folder `query` gives; empty when the system does not say.
std::filesystem::path in_system_folder(FolderQuery query, const std::filesystem::path& name) {
    std::wstring text(MAX_PATH, L'\0');
    const UINT length = query(text.data(), static_cast<UINT>(text.size()));
    if (length == 0 || length >= text.size())
        return {};
    text.resize(length);
    std::filesystem::path folder(text);
    // A system installed at a drive's root is given as "C:", whose join would be drive-relative.
    if (!folder.has_root_directory())
        folder += L"\\";
    return folder / name;
}

}  // namespace

std::filesystem::path system_program(std::string_view name) {
    return in_system_folder(::GetSystemDirectoryW,
                            std::filesystem::path(std::u8string(name.begin(), name.end())));
}

// In the shared Windows folder: under Terminal Services GetWindowsDirectoryW names one private
// to the user.
DesktopOpener desktop_opener() {
    return {.program = in_system_folder(::GetSystemWindowsDirectoryW, L"explorer.exe"),
            .exit_code_tells = false};
}

}  // namespace orvanel::system
