/*
 * Makes links for tests: a junction for a folder, written as raw reparse data onto a new empty
 * directory, and a symbolic link for anything else. Both paths end by reading the attributes back,
 * so true means that a reparse point really stands at the path.
 */
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "unit/system/link_maker.h"

namespace orvanel::test {
namespace {

bool is_reparse_point(const std::filesystem::path& at) {
    const DWORD attributes = ::GetFileAttributesW(at.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The layout of a mount point's reparse data (REPARSE_DATA_BUFFER, which the SDK keeps in the
// driver headers): the NT form of the target, then the form shown to people.
bool make_junction(const std::filesystem::path& target, const std::filesystem::path& at) {
    if (!::CreateDirectoryW(at.c_str(), nullptr))
        return false;
    // Backup semantics are needed to open a directory at all; the reparse flag opens the folder
    // itself rather than what it may lead to.
    const HANDLE folder =
        ::CreateFileW(at.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE)
        return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    const std::wstring shown = std::filesystem::absolute(target).wstring();
    const std::size_t substitute_bytes = substitute.size() * sizeof(wchar_t);
    const std::size_t shown_bytes = shown.size() * sizeof(wchar_t);
    const std::size_t path_bytes =
        substitute_bytes + sizeof(wchar_t) + shown_bytes + sizeof(wchar_t);
    // An 8-byte header, four 16-bit offsets and lengths, then both names, each with a terminating
    // zero that the zero-filled vector supplies.
    std::vector<unsigned char> data(8 + 8 + path_bytes);
    const auto put16 = [&](std::size_t at_byte, std::size_t value) {
        const auto v = static_cast<WORD>(value);
        std::memcpy(data.data() + at_byte, &v, sizeof v);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(data.data(), &tag, sizeof tag);
    // For C:\t the names take 16 and 8 bytes, so path_bytes is 28, this length 36 and the whole
    // buffer 44.
    put16(4, 8 + path_bytes);  // the reparse data after this header
    put16(8, 0);
    put16(10, substitute_bytes);
    // Offsets count from the start of the names at byte 16, and lengths leave out the terminator:
    // in that example the shown name begins at 18.
    put16(12, substitute_bytes + sizeof(wchar_t));
    put16(14, shown_bytes);
    std::memcpy(data.data() + 16, substitute.c_str(), substitute_bytes);
    std::memcpy(data.data() + 16 + substitute_bytes + sizeof(wchar_t), shown.c_str(), shown_bytes);
    DWORD returned = 0;
    const BOOL set =
        ::DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(),
                          static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
    ::CloseHandle(folder);
    // Without this a failed call would leave an ordinary empty folder at the link's path.
    if (!set)
        ::RemoveDirectoryW(at.c_str());
    return set != 0;
}

}  // namespace

bool make_link(const std::filesystem::path& target, const std::filesystem::path& at,
               LinkKind kind) {
    if (kind == LinkKind::folder)
        return make_junction(target, at) && is_reparse_point(at);
    ::CreateSymbolicLinkW(at.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    return is_reparse_point(at);
}

}  // namespace orvanel::test
