// Search lists on POSIX: folders separated by ':'.

#include <climits>

#include "system/path_text.h"

namespace orvanel::system {

std::vector<std::filesystem::path> split_path_list(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    while (true) {
        const auto separator = list.find(':');
        // Without a further separator, substr takes all that is left. Empty parts are kept:
        // "/a::/b" gives three folders, and an empty list gives one empty path.
        folders.emplace_back(list.substr(0, separator));
        if (separator == std::string_view::npos)
            return folders;
        list.remove_prefix(separator + 1);
    }
}

std::optional<std::string> join_path_list(const std::vector<std::filesystem::path>& folders) {
    std::string joined;
    for (const auto& folder : folders) {
        // The list has no way to escape a colon, so one such folder fails the whole join.
        if (folder.native().find(':') != std::string::npos)
            return std::nullopt;
        if (!joined.empty())
            joined += ':';
        joined += folder.native();
    }
    return joined;
}

std::size_t longest_path() {
    // PATH_MAX counts the terminating null.
    return PATH_MAX - 1;
}

}  // namespace orvanel::system
