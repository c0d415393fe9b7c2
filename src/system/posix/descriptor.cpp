/*
 * Builds on read and write, which may move fewer bytes than asked or be interrupted by a signal,
 * calls that carry on until they are done or fail with an errno value.
 */
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "system/descriptor.h"

namespace orvanel::system {

int close_handle(NativeHandle handle) {
    return ::close(handle);
}

int write_all(NativeHandle handle, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(handle, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

std::expected<std::string, int> read_all(NativeHandle handle, std::size_t limit,
                                         std::size_t expected) {
    std::string bytes;
    // `expected` only sizes the first allocation; a wrong guess does not change the result.
    bytes.reserve(std::min(expected, limit));
    std::array<char, 65536> buffer{};
    while (bytes.size() < limit) {
        const ssize_t got =
            ::read(handle, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (got == 0)
            return bytes;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::unexpected(errno);
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // The limit is reached: whether more bytes follow is not told.
    return bytes;
}

}  // namespace orvanel::system
