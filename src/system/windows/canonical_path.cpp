#include <windows.h>

#include <string>

#include "system/canonical_path.h"
#include "system/descriptor.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> last_error() {
    return std::unexpected(
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

// The system answers in the verbatim form ("\\\\?\\C:\\...", "\\\\?\\UNC\\server\\..."). The C++
// library of this tool chain does not parse that prefix as a root (such a path is not even
// absolute to it), so the plain drive or UNC form is given: the same entry, the same spelling.
std::wstring without_verbatim_prefix(std::wstring name) {
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    constexpr std::wstring_view kVerbatimUnc = L"\\\\?\\UNC\\";
    if (name.starts_with(kVerbatimUnc))
        return L"\\\\" + name.substr(kVerbatimUnc.size());
    if (name.starts_with(kVerbatim) && name.size() > kVerbatim.size() + 1 &&
        name[kVerbatim.size() + 1] == L':')
        return name.substr(kVerbatim.size());
    return name;
}

// The final path name of what `entry` has open.
std::expected<std::filesystem::path, std::error_code> final_name(NativeHandle entry) {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(entry, name.data(), static_cast<DWORD>(name.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return last_error();
        if (length < name.size()) {  // the length without the terminating NUL
            name.resize(length);
            return std::filesystem::path(without_verbatim_prefix(std::move(name)));
        }
        name.resize(length);  // the room it asks for, the NUL included
    }
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> canonical_path(
    const std::filesystem::path& path) {
    // Opened only to be named: no access to the contents, and nobody else's use is in the way.
    const HANDLE raw = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return last_error();
    const Descriptor entry(raw);
    return final_name(entry.get());
}

std::expected<std::filesystem::path, std::error_code> held_path(NativeHandle held) {
    return final_name(held);
}

}  // namespace orvanel::system
