/*
 * Streams bytes into a uniquely named temporary file and gives it a final name only once it is
 * complete. create opens the file, write appends pieces and counts them, and move_to closes and
 * renames it. The descriptor and the present_ flag record what is still owned, so discard, run by
 * failures and by the destructor, undoes exactly that. No write may follow move_to, which gives up
 * the descriptor even when it fails.
 */
#include "atelier/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "system/descriptor.h"
#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

std::string part_name() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    // A clock set before 1970 gives a negative count, which becomes 0 to keep a minus sign out of
    // the name.
    return ".orvanel-" + std::to_string(nanoseconds < 0 ? 0 : nanoseconds) + ".part";
}

// rename() would replace a file stored under the same name a moment ago by a concurrent
// download; these two never replace anything.
bool move_without_replacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;  // EINVAL: the file system lacks it
    // link fails when the target exists, which keeps the no-replace rule; for a moment the file
    // then has both names.
    if (::link(from, to) != 0)
        return false;
    ::unlink(from);
    return true;
}

}  // namespace

std::expected<PartFile, std::string> PartFile::create(const std::filesystem::path& folder) {
    std::filesystem::path path = folder / part_name();
    // O_EXCL turns a name clash into an error, so two downloads never share one part file.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return std::unexpected(system::os_error_text(errno));
    return PartFile(std::move(path), descriptor);
}

PartFile::PartFile(std::filesystem::path path, int descriptor)
    : path_(std::move(path)), descriptor_(descriptor) {}

// The source is left with descriptor -1 and present_ false, so its destructor neither closes nor
// removes what the new object now owns.
PartFile::PartFile(PartFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      size_(other.size_),
      present_(std::exchange(other.present_, false)) {}

PartFile::~PartFile() {
    discard();
}

std::expected<void, std::string> PartFile::write(std::string_view piece) {
    while (!piece.empty()) {
        const ssize_t written = ::write(descriptor_, piece.data(), piece.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(system::os_error_text(errno));
        }
        // The system may take less than was offered: of 10 bytes with 4 written, 6 go round again
        // and size_ has grown by 4.
        piece.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return {};
}

std::expected<void, std::string> PartFile::move_to(const std::filesystem::path& target) {
    // Given up before closing, so that discard cannot close the same number a second time.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {
        // Saved first, because the unlink in discard may overwrite errno.
        const int error = errno;
        discard();
        return std::unexpected(system::os_error_text(error));
    }
    if (!move_without_replacing(path_.c_str(), target.c_str())) {
        discard();
        return std::unexpected("could not name the file");
    }
    present_ = false;
    return {};
}

void PartFile::discard() noexcept {
    if (descriptor_ >= 0)
        ::close(std::exchange(descriptor_, -1));
    if (std::exchange(present_, false))
        ::unlink(path_.c_str());
}

}  // namespace orvanel::atelier
