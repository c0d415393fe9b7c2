// Search lists on POSIX: folders separated by ':'.
#include "system/path_text.h"

namespace orvanel::system {

// Cuts the list at each ':' and keeps empty pieces: "/bin::/usr" gives "/bin", "" and "/usr", and
// an empty list gives one empty path.
std::vector<std::filesystem::path> split_path_list(std::string_view list) {
    std::vector<std::filesystem::path> folders;
    while (true) {
        const auto separator = list.find(':');
        folders.emplace_back(list.substr(0, separator));
        if (separator == std::string_view::npos)
            return folders;
        list.remove_prefix(separator + 1);
    }
}

}  // namespace orvanel::system
