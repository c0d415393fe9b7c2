// The atomic file write on Windows: a new file written through to the disk and flushed, then
// moved over the old one with MoveFileEx, which replaces it in one step and returns only once
// the move is on disk too.
#include <windows.h>

#include <atomic>

#include "system/atomic_file.h"
#include "system/descriptor.h"

namespace orvanel::system {
namespace {

// A name no other writer of the same file picks: this process's number and a count.
std::filesystem::path temporary_beside(const std::filesystem::path& file) {
    static std::atomic<unsigned long> count{0};
    return file.parent_path() /
           (atomic_temporary_prefix(file) + std::to_string(::GetCurrentProcessId()) + "-" +
            std::to_string(++count));
}

// Fills and flushes the new file; 0 or the first error code met.
int fill(HANDLE file, std::string_view bytes) {
    if (const int error = write_all(file, bytes); error != 0)
        return error;
    if (!::FlushFileBuffers(file))
        return static_cast<int>(::GetLastError());
    return 0;
}

}  // namespace

std::string atomic_temporary_prefix(const std::filesystem::path& file) {
    return file.filename().string() + ".tmp-";
}

std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              std::filesystem::perms mode) {
    using Stage = AtomicWriteFailure::Stage;
    const std::filesystem::path temporary = temporary_beside(file);
    // Windows keeps no permission bits; a mode the owner may not write gives a read-only file.
    const DWORD attributes =
        (mode & std::filesystem::perms::owner_write) == std::filesystem::perms::none
            ? FILE_ATTRIBUTE_READONLY
            : FILE_ATTRIBUTE_NORMAL;
    HANDLE raw = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               attributes | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return std::unexpected(
            AtomicWriteFailure{Stage::write, static_cast<int>(::GetLastError())});
    int error = fill(raw, bytes);
    if (!::CloseHandle(raw) && error == 0)
        error = static_cast<int>(::GetLastError());
    if (error != 0) {
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temporary.c_str());
        return std::unexpected(AtomicWriteFailure{Stage::write, error});
    }
    if (!::MoveFileExW(temporary.c_str(), file.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = static_cast<int>(::GetLastError());
        ::SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(temporary.c_str());
        return std::unexpected(AtomicWriteFailure{Stage::replace, error});
    }
    return {};
}

}  // namespace orvanel::system
