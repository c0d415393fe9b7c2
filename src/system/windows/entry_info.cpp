/*
 * Reads two records about an open handle and folds them into one portable description, with times
 * turned from FILETIME steps into Unix milliseconds. If either query fails, the caller gets the
 * system's error and no partial result.
 */
#include <windows.h>

#include "system/entry_info.h"

namespace orvanel::system {
namespace {

// A FILETIME counts 100 ns steps from 1601-01-01 UTC.
constexpr std::int64_t kFrom1601To1970 = 116'444'736'000'000'000;

// 10,000 steps make a millisecond: 116,444,736,010,000,000 is 10,000,000 steps past 1970 and gives
// 1000. Earlier times come out negative.
std::int64_t milliseconds(const LARGE_INTEGER& time) {
    return (time.QuadPart - kFrom1601To1970) / 10'000;
}

std::unexpected<std::error_code> last_error() {
    return std::unexpected(
        std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}

}  // namespace

std::expected<EntryInfo, std::error_code> entry_info(NativeHandle handle) {
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard))
        return last_error();
    EntryInfo entry;
    // A reparse point or device that is not a directory matches neither branch and keeps the kind
    // EntryInfo starts with.
    if (standard.Directory)
        entry.kind = EntryInfo::Kind::folder;
    else if ((basic.FileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0)
        entry.kind = EntryInfo::Kind::file;
    entry.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    entry.modified_ms = milliseconds(basic.LastWriteTime);
    entry.accessed_ms = milliseconds(basic.LastAccessTime);
    entry.readonly = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return entry;
}

}  // namespace orvanel::system
