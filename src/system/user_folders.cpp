/*
 * Only composes the path: the folder is neither created nor checked for existence.
 */
#include "system/user_folders.h"

namespace orvanel::system {

std::optional<std::filesystem::path> app_data_folder(std::string_view identifier) {
    auto data = user_data_folder();
    if (!data)
        return std::nullopt;
    return *data / identifier;
}

}  // namespace orvanel::system
