/*
 * Works on entries through held folder and file descriptors, so a folder renamed meanwhile is
 * still the one acted on.
 */
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system/folder_entry.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> failed(int error) {
    return std::unexpected(std::error_code(error, std::generic_category()));
}

}  // namespace

// rename() would replace a file stored under the same name a moment ago by a concurrent
// writer; these two never replace anything.
std::expected<void, std::error_code> move_without_replacing(NativeHandle from_folder,
                                                            const std::string& from,
                                                            NativeHandle to_folder,
                                                            const std::string& to) {
    if (::renameat2(from_folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return failed(errno);  // EINVAL: the file system lacks it
    // A hard link also fails with EEXIST when the new name is taken. The file has both names until
    // the unlink, and the move counts as done once the new one exists.
    if (::linkat(from_folder, from.c_str(), to_folder, to.c_str(), 0) != 0)
        return failed(errno);
    ::unlinkat(from_folder, from.c_str(), 0);
    return {};
}

std::expected<void, std::error_code> remove_entry(NativeHandle folder, const std::string& name) {
    // Without AT_REMOVEDIR a folder is refused; a link is removed itself.
    if (::unlinkat(folder, name.c_str(), 0) != 0)
        return failed(errno);
    return {};
}

bool entry_exists(NativeHandle folder, const std::string& name) {
    struct stat info {};
    // Follows a link, so one whose target is gone counts as absent, as does a failed lookup.
    return ::fstatat(folder, name.c_str(), &info, 0) == 0;
}

std::expected<Descriptor, std::error_code> duplicate(NativeHandle handle) {
    // The copy shares the file position with `handle`.
    Descriptor copy(::fcntl(handle, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid())
        return failed(errno);
    return copy;
}

std::expected<void, std::error_code> copy_contents(NativeHandle from, NativeHandle to) {
    for (;;) {
        // With no offset given, it reads from the current position of `from` and moves it on, at
        // most 1 GiB a call; 0 means the end.
        const ssize_t sent = ::sendfile(to, from, nullptr, 1 << 30);
        if (sent == 0)
            return {};
        if (sent < 0 && errno != EINTR)
            return failed(errno);
    }
}

}  // namespace orvanel::system
