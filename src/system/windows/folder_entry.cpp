// Entries of a held folder on Windows: each name is opened relative to the folder handle
// (NtCreateFile with a root directory), as itself when it is a reparse point, and renamed
// relative to the target folder's handle (FileRenameInformation with a root directory).
#include <array>
#include <cstddef>
#include <vector>

#include "system/folder_entry.h"
#include "system/windows/nt_files.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> last_error() {
    return std::unexpected(last_error_code());
}

// Opens the plain name `name` of `folder`. A colon would name a stream or a drive, never an
// entry of the folder.
std::expected<Descriptor, std::error_code> open_entry(NativeHandle folder, const std::string& name,
                                                      ACCESS_MASK access, ULONG options) {
    const std::wstring wide = wide_from_utf8(name);
    if (wide.empty() || wide.find_first_of(L":\\/") != std::wstring::npos)
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    Descriptor opened;
    if (const NTSTATUS status = open_relative(folder, wide, access, FILE_OPEN, options, opened);
        !NT_SUCCESS(status))
        return std::unexpected(error_of_status(status));
    return opened;
}

}  // namespace

std::expected<void, std::error_code> move_without_replacing(NativeHandle from_folder,
                                                            const std::string& from,
                                                            NativeHandle to_folder,
                                                            const std::string& to) {
    const auto entry = open_entry(from_folder, from, DELETE, FILE_OPEN_REPARSE_POINT);
    if (!entry)
        return std::unexpected(entry.error());
    const std::wstring target = wide_from_utf8(to);
    if (target.empty() || target.find_first_of(L":\\/") != std::wstring::npos)
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    // The record ends in the name; it is allocated with room for it.
    std::vector<std::byte> record(offsetof(FILE_RENAME_INFO, FileName) +
                                  (target.size() + 1) * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(record.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = to_folder;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        ::NtSetInformationFile(entry->get(), &io, rename, static_cast<ULONG>(record.size()),
                               static_cast<FILE_INFORMATION_CLASS>(10 /* FileRenameInformation */));
    if (!NT_SUCCESS(status))
        return std::unexpected(error_of_status(status));
    return {};
}

std::expected<void, std::error_code> remove_entry(NativeHandle folder, const std::string& name) {
    const auto entry =
        open_entry(folder, name, DELETE, FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE);
    if (!entry)
        return std::unexpected(entry.error());
    FILE_DISPOSITION_INFO remove{TRUE};
    if (!::SetFileInformationByHandle(entry->get(), FileDispositionInfo, &remove, sizeof remove))
        return last_error();
    return {};
}

bool entry_exists(NativeHandle folder, const std::string& name) {
    return open_entry(folder, name, FILE_READ_ATTRIBUTES, 0).has_value();
}

std::expected<Descriptor, std::error_code> duplicate(NativeHandle handle) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return last_error();
    return Descriptor(copy);
}

std::expected<void, std::error_code> copy_contents(NativeHandle from, NativeHandle to) {
    std::array<char, 65536> buffer{};
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return last_error();
        if (got == 0)
            return {};
        if (const int error = write_all(to, std::string_view(buffer.data(), got)); error != 0)
            return std::unexpected(std::error_code(error, std::system_category()));
    }
}

}  // namespace orvanel::system
