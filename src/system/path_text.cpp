// Paths to and from UTF-8 text through std::u8string: the standard library knows the system's
// encoding.
#include "system/path_text.h"

namespace orvanel::system {

std::filesystem::path path_from_utf8(std::string_view text) {
    return {std::u8string(text.begin(), text.end())};
}

std::string path_to_utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

}  // namespace orvanel::system
