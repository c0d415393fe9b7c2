// The atomic file write on POSIX: mkostemp, write, fsync, rename, fsync of the folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/atomic_file.h"
#include "system/descriptor.h"

namespace orvanel::system {
namespace {

// Fills the open temporary file and closes it; 0 or the first errno value met.
int fill(Descriptor fd, std::string_view bytes, std::filesystem::perms mode) {
    int error = write_all(fd.get(), bytes);
    if (error == 0 && ::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0)
        error = errno;
    if (error == 0 && ::fsync(fd.get()) != 0)
        error = errno;
    // close reports a write error the file system only noticed now.
    if (fd.close() != 0 && error == 0)
        error = errno;
    return error;
}

}  // namespace

std::string atomic_temporary_prefix(const std::filesystem::path& file) {
    return file.filename().string() + ".tmp-";
}

std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              std::filesystem::perms mode) {
    using Stage = AtomicWriteFailure::Stage;
    const std::filesystem::path folder = file.parent_path();
    std::string temporary = (folder / (atomic_temporary_prefix(file) + "XXXXXX")).string();
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return std::unexpected(AtomicWriteFailure{Stage::write, errno});
    if (const int error = fill(std::move(fd), bytes, mode); error != 0) {
        ::unlink(temporary.c_str());
        return std::unexpected(AtomicWriteFailure{Stage::write, error});
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return std::unexpected(AtomicWriteFailure{Stage::replace, error});
    }
    // The rename is only durable once the folder's entry is on disk. The file has been replaced
    // by now whatever this answers, so a failure here changes nothing for the caller.
    const Descriptor folder_fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() >= 0)
        ::fsync(folder_fd.get());
    return {};
}

}  // namespace orvanel::system
