#include <dlfcn.h>

#include "system/shared_library.h"

namespace orvanel::system {

std::expected<SharedLibrary, std::string> SharedLibrary::load(const std::string& file) {
    // Its own symbols stay its own: nothing loaded later binds to them by chance.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* words = ::dlerror();
        return std::unexpected(words ? std::string(words) : file + ": cannot be loaded");
    }
    return SharedLibrary(handle);
}

void* SharedLibrary::symbol(const char* name) const {
    return ::dlsym(handle_, name);
}

}  // namespace orvanel::system
