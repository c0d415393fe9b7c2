/*
 * Supplies the fixed grant for the site's pages, as data that the permission check reads against
 * the manifest.
 */
#include "shell/ipc/permission_set.h"

namespace orvanel::shell {

PermissionSet site_permission_set(std::string_view origin_text) {
    return PermissionSet{
        .identifier = "site",
        .description = "",
        .windows = {"main"},
        .local = false,
        .remote_urls = {std::string(origin_text) + "/*"},
        .permissions =
            {
                "core:path:default",
                "dialog:allow-open",
                "fs:allow-exists",
                "fs:allow-stat",
                "fs:allow-read-dir",
                "fs:allow-read-file",
                "fs:allow-read-text-file",
                "fs:allow-mkdir",
                "fs:allow-write-file",
                "fs:allow-write-text-file",
                "fs:allow-remove",
                "allow-atelier-detect",
                "allow-atelier-install",
                "allow-atelier-open",
                "allow-atelier-convert",
                "allow-atelier-download",
                "allow-atelier-relay",
            },
    };
}

}  // namespace orvanel::shell
