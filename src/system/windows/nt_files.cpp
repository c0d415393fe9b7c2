#include "system/windows/nt_files.h"

namespace orvanel::system {

NTSTATUS open_relative(NativeHandle folder, const std::wstring& name, ACCESS_MASK access,
                       ULONG disposition, ULONG options, Descriptor& opened) {
    UNICODE_STRING text{};
    text.Buffer = const_cast<wchar_t*>(name.c_str());
    text.Length = text.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    OBJECT_ATTRIBUTES attributes{};
    InitializeObjectAttributes(&attributes, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    const NTSTATUS status = ::NtCreateFile(&handle, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                           FILE_ATTRIBUTE_NORMAL, kShareAll, disposition,
                                           options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (NT_SUCCESS(status))
        opened = Descriptor(handle);
    return status;
}

std::error_code error_of_status(NTSTATUS status) {
    switch (status) {
        case STATUS_OBJECT_NAME_NOT_FOUND:
        case STATUS_OBJECT_PATH_NOT_FOUND:
        case STATUS_NO_SUCH_FILE:
        case STATUS_DELETE_PENDING:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case STATUS_OBJECT_NAME_COLLISION:
            return std::make_error_code(std::errc::file_exists);
        case STATUS_NOT_A_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        case STATUS_FILE_IS_A_DIRECTORY:
            return std::make_error_code(std::errc::is_a_directory);
        case STATUS_DIRECTORY_NOT_EMPTY:
            return std::make_error_code(std::errc::directory_not_empty);
        case STATUS_NOT_SAME_DEVICE:
            return std::make_error_code(std::errc::cross_device_link);
        case STATUS_ACCESS_DENIED:
        case STATUS_CANNOT_DELETE:
            return std::make_error_code(std::errc::permission_denied);
        case STATUS_OBJECT_NAME_INVALID:
            return std::make_error_code(std::errc::invalid_argument);
        default:
            return {static_cast<int>(::RtlNtStatusToDosError(status)), std::system_category()};
    }
}

std::error_code last_error_code() {
    const DWORD code = ::GetLastError();
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_DIR_NOT_EMPTY:
            return std::make_error_code(std::errc::directory_not_empty);
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        default:
            return {static_cast<int>(code), std::system_category()};
    }
}

}  // namespace orvanel::system
