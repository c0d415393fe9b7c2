// The embedded configuration and call scripts on Windows: byte arrays compiled into the program
// (cmake/embed.cmake) under the names the GLib build gives them in its resource bundle.
#include <cstddef>
#include <string_view>

#include "shell/config/embedded.h"

// The arrays are declared without a length, so sizeof cannot measure them here and each needs its
// own size symbol.
extern const unsigned char ov_config_orvanel[];
extern const std::size_t ov_config_orvanel_size;
extern const unsigned char ov_config_atelier[];
extern const std::size_t ov_config_atelier_size;
extern const unsigned char ov_config_core[];
extern const std::size_t ov_config_core_size;
extern const unsigned char ov_config_dialog[];
extern const std::size_t ov_config_dialog_size;
extern const unsigned char ov_config_fs[];
extern const std::size_t ov_config_fs_size;
extern const unsigned char ov_ipc_page_script[];
extern const std::size_t ov_ipc_page_script_size;
extern const unsigned char ov_ipc_bridge[];
extern const std::size_t ov_ipc_bridge_size;
extern const unsigned char ov_ipc_call_checks[];
extern const std::size_t ov_ipc_call_checks_size;

namespace orvanel::shell {
namespace {

// The size is held by reference because its value sits in another translation unit and is no
// constant expression here; binding needs only its address, so the table depends on no
// initialization order between files.
struct EmbeddedFile {
    std::string_view path;
    const unsigned char* bytes;
    const std::size_t& size;
};

// The facility manifests are listed index by index: a fourth one would not be found until it has a
// row here.
const EmbeddedFile kEmbeddedFiles[] = {
    {kEmbeddedConfig, ov_config_orvanel, ov_config_orvanel_size},
    {kEmbeddedPermissionManifest, ov_config_atelier, ov_config_atelier_size},
    {kEmbeddedFacilityManifests[0], ov_config_core, ov_config_core_size},
    {kEmbeddedFacilityManifests[1], ov_config_dialog, ov_config_dialog_size},
    {kEmbeddedFacilityManifests[2], ov_config_fs, ov_config_fs_size},
    {kEmbeddedPageScript, ov_ipc_page_script, ov_ipc_page_script_size},
    {kEmbeddedBridgeScript, ov_ipc_bridge, ov_ipc_bridge_size},
    {kEmbeddedCallChecks, ov_ipc_call_checks, ov_ipc_call_checks_size},
};

}  // namespace

// Compares whole paths and copies by size, so a zero byte does not cut the text short and the
// caller owns the result. A path without a row, such as kEmbeddedLocalPages, gives none.
std::optional<std::string> embedded_text(const std::string& path) {
    for (const EmbeddedFile& file : kEmbeddedFiles) {
        if (file.path == path) {
            return std::string(reinterpret_cast<const char*>(file.bytes), file.size);
        }
    }
    return std::nullopt;
}

}  // namespace orvanel::shell
