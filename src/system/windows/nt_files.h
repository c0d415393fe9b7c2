// Names opened relative to a held folder handle through ntdll (NtCreateFile with a root
// directory), and the system's failures as portable conditions, for the Windows files of this
// layer that work below a held folder.
#pragma once

#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#include <ntstatus.h>
#include <winternl.h>

#include <string>
#include <system_error>

#include "system/descriptor.h"

namespace orvanel::system {

inline constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `name` (one plain name, or "" for `folder` itself) relative to `folder`, for synchronous
// use; `opened` holds the handle when the status is a success.
NTSTATUS open_relative(NativeHandle folder, const std::wstring& name, ACCESS_MASK access,
                       ULONG disposition, ULONG options, Descriptor& opened);

// The status as a portable condition where one fits, so that callers and tests compare with
// std::errc on every system; the Win32 code otherwise.
std::error_code error_of_status(NTSTATUS status);

// The same for GetLastError() as it stands.
std::error_code last_error_code();

}  // namespace orvanel::system
