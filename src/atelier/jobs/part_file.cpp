#include "atelier/jobs/part_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

std::string part_name() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return ".orvanel-" + std::to_string(nanoseconds < 0 ? 0 : nanoseconds) + ".part";
}

// rename() would replace a file stored under the same name a moment ago by a concurrent
// download; these two never replace anything.
bool move_without_replacing(int folder, const char* from, const char* to) {
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;  // EINVAL: the file system lacks it
    if (::linkat(folder, from, folder, to, 0) != 0)
        return false;
    ::unlinkat(folder, from, 0);
    return true;
}

}  // namespace

std::expected<PartFile, std::string> PartFile::create(const system::Descriptor& folder) {
    system::Descriptor held(::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0));
    if (held.get() < 0)
        return std::unexpected(system::os_error_text(errno));
    std::string name = part_name();
    system::Descriptor file(::openat(held.get(), name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return std::unexpected(system::os_error_text(errno));
    return PartFile(std::move(held), std::move(name), std::move(file));
}

PartFile::PartFile(system::Descriptor folder, std::string name, system::Descriptor file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

PartFile::~PartFile() {
    discard();
}

std::expected<void, std::string> PartFile::write(std::string_view piece) {
    if (const int error = system::write_all(file_.get(), piece); error != 0)
        return std::unexpected(system::os_error_text(error));
    size_ += piece.size();
    return {};
}

std::expected<void, std::string> PartFile::move_to(const std::string& name) {
    if (file_.close() != 0) {
        const int error = errno;
        discard();
        return std::unexpected(system::os_error_text(error));
    }
    if (!move_without_replacing(folder_.get(), name_.c_str(), name.c_str())) {
        discard();
        return std::unexpected("could not name the file");
    }
    folder_.reset();  // moved: nothing left to remove
    return {};
}

void PartFile::discard() noexcept {
    file_.reset();
    if (folder_.get() >= 0)
        ::unlinkat(folder_.get(), name_.c_str(), 0);
    folder_.reset();
}

}  // namespace orvanel::atelier
