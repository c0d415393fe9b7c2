// Work below a held folder on Windows. Each name is opened relative to the folder handle above it
// (NtCreateFile with a root directory), with FILE_OPEN_REPARSE_POINT so that a reparse point is
// opened as itself instead of being followed, and then refused when it is one: symbolic links,
// junctions, mount points and every other kind alike, on the way and at the end.
#include <string>
#include <vector>

#include "system/beneath.h"
#include "system/beneath_steps.h"
#include "system/path_text.h"
#include "system/windows/nt_files.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::unexpected<std::error_code> failed(std::errc condition) {
    return std::unexpected(std::make_error_code(condition));
}

struct Kind {
    bool reparse_point = false;
    bool folder = false;
};

std::expected<Kind, std::error_code> kind_of(NativeHandle handle) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info))
        return std::unexpected(last_error_code());
    return Kind{(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0,
                (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

// Refuses what was opened when it is a reparse point.
std::expected<Descriptor, std::error_code> unless_reparse_point(Descriptor opened) {
    const auto kind = kind_of(opened.get());
    if (!kind)
        return std::unexpected(kind.error());
    if (kind->reparse_point)
        return failed(std::errc::too_many_symbolic_link_levels);
    return opened;
}

// An open that failed because the entry is of the wrong kind fails as a link when the entry is a
// reparse point (as openat2 answers for a link where a folder was expected).
std::error_code link_or(NativeHandle folder, const std::wstring& name, NTSTATUS status) {
    if (status == STATUS_NOT_A_DIRECTORY || status == STATUS_FILE_IS_A_DIRECTORY) {
        Descriptor entry;
        if (NT_SUCCESS(open_relative(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN,
                                     FILE_OPEN_REPARSE_POINT, entry))) {
            if (const auto kind = kind_of(entry.get()); kind && kind->reparse_point)
                return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        }
    }
    return error_of_status(status);
}

// Opens one plain name below `folder` and refuses a reparse point.
std::expected<Descriptor, std::error_code> open_name(NativeHandle folder, const std::wstring& name,
                                                     ACCESS_MASK access, ULONG disposition,
                                                     ULONG options) {
    // A colon would name a stream of a file and a drive-relative form; neither is a plain name.
    if (name.find(L':') != std::wstring::npos)
        return failed(std::errc::invalid_argument);
    Descriptor opened;
    const NTSTATUS status =
        open_relative(folder, name, access, disposition, options | FILE_OPEN_REPARSE_POINT, opened);
    if (!NT_SUCCESS(status))
        return std::unexpected(link_or(folder, name, status));
    return unless_reparse_point(std::move(opened));
}

std::expected<Descriptor, std::error_code> open_folder(NativeHandle folder,
                                                       const std::wstring& name) {
    return open_name(folder, name, kFolderAccess, FILE_OPEN, FILE_DIRECTORY_FILE);
}

std::expected<Descriptor, std::error_code> open_last(NativeHandle folder, const std::wstring& name,
                                                     OpenIntent intent) {
    switch (intent) {
        case OpenIntent::entry:
            return open_name(folder, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN, 0);
        case OpenIntent::folder:
            return open_folder(folder, name);
        case OpenIntent::read:
            return open_name(folder, name, FILE_GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        case OpenIntent::write:
            return open_name(folder, name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_OPEN_IF,
                             FILE_NON_DIRECTORY_FILE);
        case OpenIntent::write_new:
            return open_name(folder, name, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE);
    }
    return failed(std::errc::invalid_argument);
}

// Hands each entry of `folder` to `take` ("." and ".." left out), its name as the system spells
// it, in the order the system gives them.
template <class Take>
std::expected<void, std::error_code> read_folder(NativeHandle folder, Take take) {
    // A handle of its own: the listing keeps its place in the handle it reads.
    Descriptor own;
    if (const NTSTATUS status = open_relative(folder, L"", kFolderAccess, FILE_OPEN,
                                              FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, own);
        !NT_SUCCESS(status))
        return std::unexpected(error_of_status(status));
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(own.get(), kind, buffer.data(),
                                            static_cast<DWORD>(buffer.size()))) {
            if (::GetLastError() == ERROR_NO_MORE_FILES)
                return {};
            return std::unexpected(last_error_code());
        }
        kind = FileIdBothDirectoryInfo;
        for (std::size_t at = 0;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                take(name, entry->FileAttributes);
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
}

// The names in `folder`, as the system spells them.
std::expected<std::vector<std::wstring>, std::error_code> wide_names(NativeHandle folder) {
    std::vector<std::wstring> names;
    if (auto read =
            read_folder(folder, [&](std::wstring_view name, DWORD) { names.emplace_back(name); });
        !read)
        return std::unexpected(read.error());
    return names;
}

// The kind as a held entry tells it (entry_info): a reparse point is a link, a device is of no
// kind of its own.
FolderEntry::Kind listed_kind(DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return FolderEntry::Kind::link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return FolderEntry::Kind::folder;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return FolderEntry::Kind::other;
    return FolderEntry::Kind::file;
}

// Marks the open entry for removal once its last handle closes; a read-only file loses that
// attribute first, since unlinking on POSIX ignores the file's own permissions.
std::expected<void, std::error_code> remove_open(NativeHandle entry) {
    FILE_DISPOSITION_INFO remove{TRUE};
    if (::SetFileInformationByHandle(entry, FileDispositionInfo, &remove, sizeof remove))
        return {};
    const std::error_code error = last_error_code();
    FILE_BASIC_INFO basic{};
    if (error != std::errc::permission_denied ||
        !::GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return std::unexpected(error);
    basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) ||
        !::SetFileInformationByHandle(entry, FileDispositionInfo, &remove, sizeof remove))
        return std::unexpected(last_error_code());
    return {};
}

// The root folder an absolute path starts from in the form the system opens without parsing it
// further ("\\?\C:\", "\\?\UNC\server\share\"), and the rest of the path below it.
std::expected<std::pair<std::wstring, fs::path>, std::error_code> split_root(
    const fs::path& absolute) {
    std::wstring text = absolute.native();
    for (wchar_t& c : text)
        if (c == L'/')
            c = L'\\';
    constexpr std::wstring_view kVerbatim = L"\\\\?\\";
    constexpr std::wstring_view kVerbatimShare = L"\\\\?\\UNC\\";
    std::wstring_view rest = text;
    bool share = false;
    if (rest.starts_with(kVerbatimShare)) {
        rest.remove_prefix(kVerbatimShare.size());
        share = true;
    } else if (rest.starts_with(kVerbatim)) {
        rest.remove_prefix(kVerbatim.size());
    } else if (rest.starts_with(L"\\\\")) {
        rest.remove_prefix(2);
        share = true;
    }
    std::size_t root_length = 0;
    if (share) {  // server\share\ .
        const std::size_t server_end = rest.find(L'\\');
        const std::size_t share_end =
            server_end == std::wstring_view::npos ? server_end : rest.find(L'\\', server_end + 1);
        if (server_end == 0 || share_end == server_end + 1)
            return failed(std::errc::invalid_argument);
        root_length = share_end == std::wstring_view::npos ? rest.size() : share_end + 1;
    } else {  // X:\ .
        if (rest.size() < 3 || rest[1] != L':' || rest[2] != L'\\')
            return failed(std::errc::invalid_argument);
        root_length = 3;
    }
    std::wstring root = std::wstring(share ? kVerbatimShare : kVerbatim);
    root += rest.substr(0, root_length);
    if (root.back() != L'\\')
        root += L'\\';
    return std::pair{root, fs::path(std::wstring(rest.substr(root_length)))};
}

}  // namespace

std::expected<Descriptor, std::error_code> open_beneath(NativeHandle base, const fs::path& relative,
                                                        OpenIntent intent) {
    return open_beneath_by_steps(base, relative, intent);
}

std::expected<Descriptor, std::error_code> open_beneath_by_steps(NativeHandle base,
                                                                 const fs::path& relative,
                                                                 OpenIntent intent) {
    const auto names = names_below(relative);
    if (!names)
        return std::unexpected(names.error());
    if (names->empty())
        return open_last(base, L"", intent);
    Descriptor current;
    NativeHandle folder = base;
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        auto next = open_folder(folder, (*names)[i].native());
        if (!next)
            return next;
        current = std::move(*next);
        folder = current.get();
    }
    return open_last(folder, names->back().native(), intent);
}

std::expected<Descriptor, std::error_code> open_without_links(const fs::path& absolute,
                                                              OpenIntent intent) {
    if (!absolute.is_absolute())
        return failed(std::errc::invalid_argument);
    const auto split = split_root(absolute);
    if (!split)
        return std::unexpected(split.error());
    const HANDLE root = ::CreateFileW(split->first.c_str(), kFolderAccess, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (root == INVALID_HANDLE_VALUE)
        return std::unexpected(last_error_code());
    const Descriptor held(root);
    return open_beneath(held.get(), split->second, intent);
}

std::expected<Descriptor, std::error_code> make_folders_beneath(NativeHandle base,
                                                                const fs::path& relative) {
    const auto names = names_below(relative);
    if (!names)
        return std::unexpected(names.error());
    auto current = open_folder(base, L"");
    if (!current)
        return current;
    for (const fs::path& name : *names) {
        // Opened if it is there, made if not, in one step: nothing can be put there between.
        auto next = open_name(current->get(), name.native(), kFolderAccess, FILE_OPEN_IF,
                              FILE_DIRECTORY_FILE);
        if (!next)
            return next;
        current = std::move(next);
    }
    return current;
}

// The name must be one plain name: the folder is held, and nothing else is looked up.
std::expected<std::wstring, std::error_code> plain_name(const std::string& name) {
    const auto names = names_below(path_from_utf8(name));
    if (!names)
        return std::unexpected(names.error());
    if (names->size() != 1)
        return failed(std::errc::invalid_argument);
    return names->front().native();
}

std::expected<Descriptor, std::error_code> open_contents_beneath(NativeHandle folder,
                                                                 const std::string& name,
                                                                 ContentsIntent intent) {
    const auto wide = plain_name(name);
    if (!wide)
        return std::unexpected(wide.error());
    // A folder holds only files, folders and reparse points: pipes and devices live elsewhere in
    // the object namespace, so a regular file is all that is left once a folder is refused.
    switch (intent) {
        case ContentsIntent::read:
            return open_name(folder, *wide, FILE_GENERIC_READ, FILE_OPEN, FILE_NON_DIRECTORY_FILE);
        case ContentsIntent::write:
            return open_name(folder, *wide, FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_OPEN,
                             FILE_NON_DIRECTORY_FILE);
    }
    return failed(std::errc::invalid_argument);
}

std::expected<void, std::error_code> make_folder_beneath(NativeHandle folder,
                                                         const std::string& name) {
    const auto wide = plain_name(name);
    if (!wide)
        return std::unexpected(wide.error());
    auto made = open_name(folder, *wide, kFolderAccess, FILE_CREATE, FILE_DIRECTORY_FILE);
    if (!made)
        return std::unexpected(made.error());
    return {};
}

std::expected<Descriptor, std::error_code> open_link_target(NativeHandle folder,
                                                            const std::string& name) {
    const auto wide = plain_name(name);
    if (!wide)
        return std::unexpected(wide.error());
    if (wide->find(L':') != std::wstring::npos)
        return failed(std::errc::invalid_argument);
    // Without FILE_OPEN_REPARSE_POINT the system follows a link or junction to what it names.
    Descriptor opened;
    const NTSTATUS status =
        open_relative(folder, *wide, FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_OPEN, 0, opened);
    if (!NT_SUCCESS(status))
        return std::unexpected(error_of_status(status));
    return opened;
}

std::expected<std::vector<std::string>, std::error_code> folder_names(NativeHandle folder) {
    std::vector<std::string> names;
    auto read = read_folder(
        folder, [&](std::wstring_view name, DWORD) { names.push_back(utf8_from_wide(name)); });
    if (!read)
        return std::unexpected(read.error());
    return names;
}

std::expected<std::vector<FolderEntry>, std::error_code> folder_entries(NativeHandle folder) {
    std::vector<FolderEntry> entries;
    auto read = read_folder(folder, [&](std::wstring_view name, DWORD attributes) {
        entries.push_back({utf8_from_wide(name), listed_kind(attributes)});
    });
    if (!read)
        return std::unexpected(read.error());
    return entries;
}

namespace tree_walk {

Name native_name(const std::string& name) {
    return wide_from_utf8(name);
}

std::expected<std::vector<Name>, std::error_code> names_in(NativeHandle folder) {
    return wide_names(folder);
}

// Held by a handle of its own, opened below `folder`: a reparse point, whatever it points at,
// is opened as itself and is an end.
std::expected<Entry, std::error_code> look_at(NativeHandle folder, const Name& name,
                                              bool to_remove) {
    if (name.find(L':') != std::wstring::npos)
        return failed(std::errc::invalid_argument);
    const ACCESS_MASK access = FILE_READ_ATTRIBUTES | SYNCHRONIZE |
                               (to_remove ? (DELETE | FILE_WRITE_ATTRIBUTES) : ACCESS_MASK{0});
    Descriptor held;
    if (const NTSTATUS status =
            open_relative(folder, name, access, FILE_OPEN, FILE_OPEN_REPARSE_POINT, held);
        !NT_SUCCESS(status))
        return std::unexpected(error_of_status(status));
    const auto kind = kind_of(held.get());
    if (!kind)
        return std::unexpected(kind.error());
    const bool folder_itself = kind->folder && !kind->reparse_point;
    return Entry{.held = std::move(held), .folder = folder_itself};
}

std::expected<Descriptor, std::error_code> enter(NativeHandle, const Name&, const Entry& entry) {
    return open_folder(entry.held.get(), L"");
}

std::expected<void, std::error_code> remove(NativeHandle, const Name&, Entry& entry) {
    if (auto removed = remove_open(entry.held.get()); !removed)
        return removed;
    // The entry goes when its last handle closes; a close that fails leaves it in place.
    if (entry.held.close() != 0)
        return std::unexpected(last_error_code());
    return {};
}

}  // namespace tree_walk

}  // namespace orvanel::system
