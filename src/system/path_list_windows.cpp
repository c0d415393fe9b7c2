// Search lists on Windows: folders separated by ';'. A folder whose name holds a ';' is written
// between double quotes; the quotes are no part of the name.
#include "system/path_text.h"

namespace orvanel::system {

std::vector<std::filesystem::path> split_path_list(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    std::string folder;
    bool quoted = false;
    for (const char c : list) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            folders.push_back(path_from_utf8(folder));
            folder.clear();
        } else {
            folder.push_back(c);
        }
    }
    folders.push_back(path_from_utf8(folder));
    return folders;
}

}  // namespace orvanel::system
