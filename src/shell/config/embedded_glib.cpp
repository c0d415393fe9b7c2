#include "shell/config/embedded_bytes.h"

#include <glib.h>

extern "C" {
#include "embedded_resources.h"
}

namespace orvanel::shell {
namespace {

// Registers the bundle once; also keeps the linker from dropping it out of the static library.
void register_bundle() {
    static const bool registered = [] {
        orvanel_register_resource();
        return true;
    }();
    (void)registered;
}

}  // namespace

GBytesPtr embedded_bytes(const std::string& path) {
    register_bundle();
    return GBytesPtr(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
}

std::optional<std::string> embedded_text(const std::string& path) {
    GBytesPtr bytes = embedded_bytes(path);
    if (!bytes) {
        return std::nullopt;
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data, size);
}

}  // namespace orvanel::shell
