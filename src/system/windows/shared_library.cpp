#include <windows.h>

#include "system/os_error.h"
#include "system/shared_library.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {

std::expected<SharedLibrary, std::string> SharedLibrary::load(const std::string& file) {
    // Only from the system's folder and the program's own: never from the current folder.
    HMODULE module =
        ::LoadLibraryExW(wide_from_utf8(file).c_str(), nullptr,
                         LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    if (module == nullptr) {
        return std::unexpected(file + ": " + os_error_text(static_cast<int>(::GetLastError())));
    }
    return SharedLibrary(module);
}

void* SharedLibrary::symbol(const char* name) const {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace orvanel::system
