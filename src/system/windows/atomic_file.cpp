// The atomic file write on Windows: a new file made relative to the held folder, written and
// flushed, then renamed over the old one through its own handle (FILE_RENAME_INFO relative to
// the folder, replacing what is there) in one step.
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

#include "system/atomic_file.h"
#include "system/atomic_file_steps.h"
#include "system/windows/nt_files.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

using Stage = AtomicWriteFailure::Stage;

std::unexpected<AtomicWriteFailure> failed(Stage stage, int error) {
    return std::unexpected(AtomicWriteFailure{stage, error});
}

int last_error() {
    return static_cast<int>(::GetLastError());
}

// A name no other writer of the same file picks: this process's number and a count.
std::string temporary_name(const std::string& name) {
    static std::atomic<unsigned long> count{0};
    return atomic_temporary_prefix(name) + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++count);
}

// Windows keeps no permission bits; a mode the owner may not write gives a read-only file.
DWORD attributes_for(std::filesystem::perms mode) {
    return (mode & std::filesystem::perms::owner_write) == std::filesystem::perms::none
               ? FILE_ATTRIBUTE_READONLY
               : FILE_ATTRIBUTE_NORMAL;
}

bool set_attributes(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO info{};  // times left at 0: unchanged
    info.FileAttributes = attributes;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info) != 0;
}

bool set_deletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Renames the open file to `name` in the folder held as `folder`, replacing what is there: the
// name is resolved against the folder's handle, never as a path. POSIX semantics first (Windows
// 10 and later on NTFS), which replace a file that others hold open while letting them read on;
// the plain rename where the system or the file system has none.
bool rename_into(HANDLE file, HANDLE folder, const std::wstring& name) {
    constexpr ULONG kReplaceIfExists = 0x1;
    constexpr ULONG kPosixSemantics = 0x2;
    constexpr auto kRenameEx = static_cast<FILE_INFORMATION_CLASS>(65);  // FileRenameInformationEx
    constexpr auto kRename = static_cast<FILE_INFORMATION_CLASS>(10);    // FileRenameInformation
    // The record ends in the name; it is allocated with room for it.
    std::vector<std::byte> record(offsetof(FILE_RENAME_INFO, FileName) +
                                  (name.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->RootDirectory = folder;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    name.copy(rename->FileName, name.size());
    // The Ex form reads flags where the plain one reads ReplaceIfExists.
    const ULONG flags = kReplaceIfExists | kPosixSemantics;
    std::memcpy(record.data(), &flags, sizeof flags);
    IO_STATUS_BLOCK io{};
    NTSTATUS status =
        ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(record.size()), kRenameEx);
    if (status == STATUS_INVALID_INFO_CLASS || status == STATUS_NOT_IMPLEMENTED ||
        status == STATUS_NOT_SUPPORTED || status == STATUS_INVALID_PARAMETER) {
        std::memset(record.data(), 0, sizeof flags);
        rename->ReplaceIfExists = TRUE;
        status =
            ::NtSetInformationFile(file, &io, rename, static_cast<ULONG>(record.size()), kRename);
    }
    if (!NT_SUCCESS(status)) {
        ::SetLastError(::RtlNtStatusToDosError(status));
        return false;
    }
    return true;
}

}  // namespace

std::expected<AtomicFile, AtomicWriteFailure> AtomicFile::begin(
    Descriptor folder, std::string name, std::optional<std::filesystem::perms> mode) {
    std::string temporary = temporary_name(name);
    Descriptor file;
    const NTSTATUS status = open_relative(folder.get(), wide_from_utf8(temporary),
                                          FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE,
                                          FILE_CREATE, FILE_NON_DIRECTORY_FILE, file);
    if (!NT_SUCCESS(status))
        return failed(Stage::write, static_cast<int>(::RtlNtStatusToDosError(status)));
    // Marked for deletion until its content is whole: when the process ends before, the system
    // removes it as it closes the handle. Where the mark is refused, discard() still removes it.
    set_deletion(file.get(), true);
    return AtomicFile(std::move(folder), std::move(name), std::move(temporary), std::move(file),
                      mode);
}

std::expected<void, AtomicWriteFailure> AtomicFile::commit() {
    if (!::FlushFileBuffers(file_.get()) ||
        (mode_ && !set_attributes(file_.get(), attributes_for(*mode_)))) {
        const int error = last_error();
        discard();
        return failed(Stage::write, error);
    }
    if (!set_deletion(file_.get(), false) ||
        !rename_into(file_.get(), folder_.get(), wide_from_utf8(name_))) {
        const int error = last_error();
        discard();
        return failed(Stage::replace, error);
    }
    temporary_.clear();
    file_.reset();
    return {};
}

// The temporary file is marked for deletion through its own handle, which is then closed: no
// name is looked up again.
void AtomicFile::discard() {
    if (file_.valid() && !temporary_.empty()) {
        set_attributes(file_.get(), FILE_ATTRIBUTE_NORMAL);
        set_deletion(file_.get(), true);
    }
    file_.reset();
    temporary_.clear();
}

std::expected<Descriptor, int> atomic_steps::hold_folder(const std::filesystem::path& folder) {
    const HANDLE raw = ::CreateFileW(folder.empty() ? L"." : folder.c_str(),
                                     FILE_LIST_DIRECTORY | FILE_TRAVERSE | SYNCHRONIZE, kShareAll,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error());
    return Descriptor(raw);
}

}  // namespace orvanel::system
