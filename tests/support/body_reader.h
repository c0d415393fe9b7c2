// A call's file contents from bytes already in memory, handed out piece by piece as the window's
// body pipe hands out what the page sends.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "shell/ipc/types.h"

namespace orvanel::test {

inline shell::BodyReader body_of(std::string bytes) {
    auto rest = std::make_shared<std::string>(std::move(bytes));
    auto offset = std::make_shared<std::size_t>(0);
    return [rest, offset](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
        const std::size_t count = std::min(buffer.size(), rest->size() - *offset);
        std::copy_n(rest->data() + *offset, count, buffer.data());
        *offset += count;
        return count;
    };
}

}  // namespace orvanel::test
