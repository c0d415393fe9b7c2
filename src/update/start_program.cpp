#include <glib.h>

#include "update/update.h"

namespace orvanel::update {

std::expected<void, std::string> start_program(const std::filesystem::path& program) {
    std::string path = program.string();
    gchar* argv[] = {path.data(), nullptr};
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib reaps the child itself, so nothing waits for it.
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_STDIN_FROM_DEV_NULL, nullptr, nullptr,
                      nullptr, &error)) {
        return {};
    }
    std::string message = "cannot start " + path + ": " + error->message;
    g_error_free(error);
    return std::unexpected(message);
}

}  // namespace orvanel::update
