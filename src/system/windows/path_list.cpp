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

std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders) {
    std::string joined;
    for (const auto& folder : folders) {
        std::string text = path_to_utf8(folder);
        if (text.find('"') != std::string::npos)
            return std::nullopt;
        if (text.find(';') != std::string::npos)
            text = '"' + text + '"';
        if (!joined.empty())
            joined += ';';
        joined += text;
    }
    return joined;
}

// The verbatim form (\\?\) reaches this far; the plain form stops at MAX_PATH.
std::size_t longest_path() {
    return 32767 - 1;
}

}  // namespace orvanel::system
