// The atomic file write on POSIX: a new file made with openat in the old one's folder (without a
// name until it is whole, where the system allows), written, fsync'd, renamed over the old one
// with renameat, then an fsync of the folder.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "system/atomic_file.h"
#include "system/atomic_file_steps.h"

namespace orvanel::system {
namespace {

using Stage = AtomicWriteFailure::Stage;

std::unexpected<AtomicWriteFailure> failed(Stage stage, int error) {
    return std::unexpected(AtomicWriteFailure{stage, error});
}

// Six letters or digits no other writer is likely to pick; O_EXCL settles the rest. Without the
// system's randomness the process's number and a count keep its own writers apart.
std::string random_suffix() {
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> count{0};
    std::array<unsigned char, 6> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size()))
        return std::to_string(::getpid()) + "-" + std::to_string(++count);
    std::string suffix;
    for (const unsigned char value : random)
        suffix += kLetters[value % kLetters.size()];
    return suffix;
}

// A new file in the folder with no name yet (O_TMPFILE), so that nothing of it is left when the
// process ends before its content is whole. It is named through /proc once it is; without /proc,
// or on a file system that makes no such files, an invalid descriptor.
Descriptor unnamed(int folder, mode_t creation) {
    if (::access("/proc/self/fd", X_OK) != 0)
        return {};
    return Descriptor(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creation));
}

// Gives the unnamed file `file` a temporary name beside `name`, into `temporary`; 0 or the errno
// value of the last try.
int name_beside(int folder, int file, const std::string& name, std::string& temporary) {
    const std::string held = "/proc/self/fd/" + std::to_string(file);
    for (int attempt = 0;; ++attempt) {
        std::string candidate = atomic_temporary_prefix(name) + random_suffix();
        if (::linkat(AT_FDCWD, held.c_str(), folder, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST || attempt == 100)
            return errno;
    }
}

// The mode the file keeps, when it exists as a regular file.
std::optional<std::filesystem::perms> own_mode(int folder, const std::string& name) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<std::filesystem::perms>(info.st_mode & 07777);
}

}  // namespace

std::expected<AtomicFile, AtomicWriteFailure> AtomicFile::begin(
    Descriptor folder, std::string name, std::optional<std::filesystem::perms> mode) {
    if (!mode)
        mode = own_mode(folder.get(), name);
    // Private while it is written when it will have a mode of its own; otherwise as a new file
    // made by the program would be.
    const mode_t creation = mode ? 0600 : 0666;
    if (Descriptor file = unnamed(folder.get(), creation); file.valid())
        return AtomicFile(std::move(folder), std::move(name), {}, std::move(file), mode);
    for (int attempt = 0;; ++attempt) {
        std::string temporary = atomic_temporary_prefix(name) + random_suffix();
        Descriptor file(::openat(folder.get(), temporary.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, creation));
        if (file.valid())
            return AtomicFile(std::move(folder), std::move(name), std::move(temporary),
                              std::move(file), mode);
        if (errno != EEXIST || attempt == 100)
            return failed(Stage::write, errno);
    }
}

std::expected<void, AtomicWriteFailure> AtomicFile::commit() {
    int error = 0;
    if (mode_ && ::fchmod(file_.get(), static_cast<mode_t>(*mode_)) != 0)
        error = errno;
    if (error == 0 && ::fsync(file_.get()) != 0)
        error = errno;
    if (error == 0 && temporary_.empty())
        error = name_beside(folder_.get(), file_.get(), name_, temporary_);
    // close reports a write error the file system only noticed now.
    if (file_.close() != 0 && error == 0)
        error = errno;
    if (error != 0) {
        discard();
        return failed(Stage::write, error);
    }
    if (::renameat(folder_.get(), temporary_.c_str(), folder_.get(), name_.c_str()) != 0) {
        error = errno;
        discard();
        return failed(Stage::replace, error);
    }
    temporary_.clear();
    // The rename is only durable once the folder's entry is on disk. The file has been replaced
    // by now whatever this answers, so a failure here changes nothing for the caller.
    const Descriptor flushed(::openat(folder_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (flushed.valid())
        ::fsync(flushed.get());
    return {};
}

void AtomicFile::discard() {
    file_.reset();
    if (!temporary_.empty())
        ::unlinkat(folder_.get(), temporary_.c_str(), 0);
    temporary_.clear();
}

std::expected<Descriptor, int> atomic_steps::hold_folder(const std::filesystem::path& folder) {
    Descriptor held(
        ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!held.valid())
        return std::unexpected(errno);
    return held;
}

}  // namespace orvanel::system
