// Splitting one fuzzer input into the several texts a target needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace orvanel::fuzz {

// The input cut at each NUL byte into exactly `count` texts (the last takes the rest; missing
// ones are empty).
inline std::vector<std::string_view> split_input(const std::uint8_t* data, std::size_t size,
                                                 std::size_t count) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t cut = rest.find('\0');
        if (cut == std::string_view::npos)
            break;
        parts.push_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    parts.push_back(rest);
    parts.resize(count);
    return parts;
}

}  // namespace orvanel::fuzz
