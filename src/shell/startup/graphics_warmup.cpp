#include "shell/startup/graphics_warmup.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <string_view>

#include "system/job_pool.h"

namespace orvanel::shell {
namespace {

// From EGL's headers, which the program does not otherwise need.
using EglDisplay = void*;
using GetPlatformDisplay = EglDisplay (*)(unsigned platform, void* native, const std::intptr_t*);
using Initialize = unsigned (*)(EglDisplay display, int* major, int* minor);
using Terminate = unsigned (*)(EglDisplay display);
constexpr unsigned kSurfacelessPlatform = 0x31DD;  // EGL_PLATFORM_SURFACELESS_MESA

// Takes a reference of its own on every GL driver now loaded, so that closing the warm-up's
// display leaves the driver (and the compiler library it pulled in) in place for the engine.
int keep_drivers(dl_phdr_info* info, std::size_t, void*) {
    const std::string_view path = info->dlpi_name ? info->dlpi_name : "";
    if (path.find("/dri/") != std::string_view::npos && path.ends_with("_dri.so")) {
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD);
    }
    return 0;
}

// A display without a window system loads the same driver the engine's display will, and
// touches nothing the main thread uses. It is closed again once the driver is held: an open
// one would keep the driver's screen and its rendering threads for nothing.
void load_driver() {
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_GLOBAL);
    if (egl == nullptr) {
        return;
    }
    auto get_display = reinterpret_cast<GetPlatformDisplay>(dlsym(egl, "eglGetPlatformDisplay"));
    auto initialize = reinterpret_cast<Initialize>(dlsym(egl, "eglInitialize"));
    auto terminate = reinterpret_cast<Terminate>(dlsym(egl, "eglTerminate"));
    if (get_display == nullptr || initialize == nullptr || terminate == nullptr) {
        return;
    }
    EglDisplay display = get_display(kSurfacelessPlatform, nullptr, nullptr);
    if (display != nullptr && initialize(display, nullptr, nullptr)) {
        dl_iterate_phdr(keep_drivers, nullptr);
        terminate(display);
    }
}

}  // namespace

void warm_up_graphics() {
    // When no worker can start, the engine loads the driver itself, as it always could.
    system::JobPool::shared().submit(load_driver, system::JobLane::quick);
}

}  // namespace orvanel::shell
