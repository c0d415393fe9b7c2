#include <windows.h>

#include "system/os_error.h"
#include "system/owner.h"
#include "system/windows/last_error.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

void free_local(wchar_t* text) {
    ::LocalFree(text);
}

}  // namespace

std::string os_error_text(int code) {
    Owner<wchar_t, free_local> text;
    wchar_t* raw = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    text.reset(raw);
    if (length == 0)
        return "error " + std::to_string(code);
    std::wstring_view words(text.get(), length);
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L' '))
        words.remove_suffix(1);
    return utf8_from_wide(words);
}

std::string last_windows_error_text() {
    return os_error_text(static_cast<int>(::GetLastError()));
}

std::error_code last_os_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

}  // namespace orvanel::system
