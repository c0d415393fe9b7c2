#include <windows.h>

#include <algorithm>
#include <random>

#include "system/descriptor.h"
#include "system/owner.h"
#include "system/pinned_file.h"
#include "system/windows/last_error.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {

namespace {

constexpr int kFolderAttempts = 16;
constexpr DWORD kChunk = 1 << 20;

std::unexpected<std::string> failure(const std::string& what) {
    return std::unexpected(what + ": " + last_windows_error_text());
}

// A new folder below the user's temporary folder, which only the user may open; a name that
// is taken (left over, or made by someone else) is never reused.
std::expected<std::wstring, std::string> new_folder() {
    std::wstring temp(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temp.size()), temp.data());
    if (length == 0 || length >= temp.size())
        return failure("cannot find the temporary folder");
    temp.resize(length);
    std::random_device random;
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const std::wstring folder = temp + L"orvanel-update-" + std::to_wstring(random());
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            return failure("cannot make a folder in " + utf8_from_wide(temp));
    }
    return failure("cannot make a folder in " + utf8_from_wide(temp));
}

bool write_flushed(HANDLE file, std::string_view bytes) {
    if (const int error = write_all(file, bytes); error != 0) {
        SetLastError(static_cast<DWORD>(error));
        return false;
    }
    return FlushFileBuffers(file) != 0;
}

// True when the file holds exactly `bytes`, read through `file` from its start.
bool holds_exactly(HANDLE file, std::string_view bytes) {
    std::string piece(kChunk, '\0');
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, piece.data(), kChunk, &read, nullptr))
            return false;
        if (read == 0)
            return bytes.empty();
        if (read > bytes.size() || bytes.substr(0, read) != std::string_view(piece.data(), read))
            return false;
        bytes.remove_prefix(read);
    }
}

}  // namespace

PinnedFile::PinnedFile(PinnedFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = nullptr;
}

PinnedFile::~PinnedFile() {
    if (handle_ != nullptr)
        CloseHandle(handle_);
}

void PinnedFile::hold_until_exit() {
    handle_ = nullptr;  // closed by the system when the process ends
}

std::expected<PinnedFile, std::string> pin_file(std::string_view name, std::string_view bytes) {
    const auto folder = new_folder();
    if (!folder)
        return std::unexpected(folder.error());
    const std::wstring path = *folder + L"\\" + wide_from_utf8(name);
    const std::string shown = utf8_from_wide(path);
    {
        const HANDLE created = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created == INVALID_HANDLE_VALUE)
            return failure("cannot create " + shown);
        const Owner<void, CloseHandle> writer(created);
        if (!write_flushed(writer.get(), bytes))
            return failure("cannot write " + shown);
    }
    // From here on others may read the file (the installer must) but not write, rename or
    // delete it. Between the writer's close and this open it was briefly open to change, so the
    // bytes are read back through the handle that now holds it.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE)
        return failure("cannot open " + shown);
    PinnedFile pinned(std::filesystem::path(path), reader);
    if (!holds_exactly(reader, bytes))
        return std::unexpected(shown + " changed after it was written");
    return pinned;
}

}  // namespace orvanel::system
