// A program's file on POSIX is named exactly as the program.
#include "system/program_search.h"

namespace orvanel::system {

std::optional<std::filesystem::path> program_in_folder(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name) {
    auto path = folder / name;
    if (names_file(path))
        return path;
    return std::nullopt;
}

}  // namespace orvanel::system
