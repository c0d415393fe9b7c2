/*
 * Blocking byte transfer over a Windows handle, with failures given as plain Windows error codes.
 * Both loops repeat the system call because one call may move fewer bytes than asked.
 */
#include <windows.h>

#include <algorithm>
#include <array>

#include "system/descriptor.h"

namespace orvanel::system {

int close_handle(NativeHandle handle) {
    return ::CloseHandle(handle) ? 0 : -1;
}

int write_all(NativeHandle handle, std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile counts in a DWORD, so a longer text goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr))
            return static_cast<int>(::GetLastError());
        if (written == 0)  // a write that takes nothing would be asked again for ever
            return ERROR_WRITE_FAULT;
        bytes.remove_prefix(written);
    }
    return 0;
}

std::expected<std::string, int> read_all(NativeHandle handle, std::size_t limit,
                                         std::size_t expected) {
    std::string bytes;
    // The expected size only saves reallocations; capping it by the limit keeps a large guess from
    // reserving more than may be read.
    bytes.reserve(std::min(expected, limit));
    std::array<char, 65536> buffer{};
    while (bytes.size() < limit) {
        // Never asks past the limit, so a result of exactly that size may have more behind it.
        const DWORD wanted = static_cast<DWORD>(std::min(buffer.size(), limit - bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.data(), wanted, &got, nullptr)) {
            // The end of a pipe whose writer has gone is its end, not a failure.
            if (::GetLastError() == ERROR_BROKEN_PIPE)
                return bytes;
            return std::unexpected(static_cast<int>(::GetLastError()));
        }
        if (got == 0)
            return bytes;
        bytes.append(buffer.data(), got);
    }
    return bytes;
}

}  // namespace orvanel::system
