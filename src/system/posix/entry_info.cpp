/*
 * Describes an entry that is already open with one fstat, so its name is not looked up again.
 */
#include <sys/stat.h>

#include <cerrno>

#include "system/entry_info.h"

namespace orvanel::system {
namespace {

// 2 s and 345678901 ns give 2000 + 345 = 2345.
std::int64_t milliseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

}  // namespace

std::expected<EntryInfo, std::error_code> entry_info(NativeHandle handle) {
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    EntryInfo entry;
    if (S_ISREG(info.st_mode))
        entry.kind = EntryInfo::Kind::file;
    else if (S_ISDIR(info.st_mode))
        entry.kind = EntryInfo::Kind::folder;
    entry.size = static_cast<std::uint64_t>(info.st_size);
    entry.modified_ms = milliseconds(info.st_mtim);
    entry.accessed_ms = milliseconds(info.st_atim);
    // Judged by the mode bits alone, not by who asks: 0444 is read-only, 0200 is not.
    entry.readonly = (info.st_mode & 0222) == 0;
    return entry;
}

}  // namespace orvanel::system
