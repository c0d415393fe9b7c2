// What the system says about a file or folder held open: its kind, size, times and whether it
// may be written.
#pragma once

#include <cstdint>
#include <expected>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

struct EntryInfo {
    enum class Kind { file, folder, other };
    Kind kind = Kind::other;
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;  // since 1970-01-01 UTC
    std::int64_t accessed_ms = 0;
    bool readonly = false;  // nobody may write it (POSIX: no write permission bit at all)
};

// The entry `handle` holds open (on POSIX a descriptor of any kind, O_PATH ones included).
std::expected<EntryInfo, std::error_code> entry_info(NativeHandle handle);

}  // namespace orvanel::system
