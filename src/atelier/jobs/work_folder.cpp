#include "atelier/jobs/work_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkFolderPattern = "orvanel-convert-XXXXXX";

std::expected<void, std::string> failure(int error) {
    if (error == ENOENT)
        return std::unexpected("no output written");
    if (error == EEXIST)
        return std::unexpected("output exists");
    return std::unexpected(system::os_error_text(error));
}

// Copies all of `from` into `to`: 0, or the errno value of the step that failed.
int copy_all(int from, int to) {
    for (;;) {
        const ssize_t sent = ::sendfile(to, from, nullptr, 1 << 30);
        if (sent == 0)
            return 0;
        if (sent < 0 && errno != EINTR)
            return errno;
    }
}

}  // namespace

std::expected<WorkFolder, std::string> WorkFolder::make() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return std::unexpected(system::os_error_text(error.value()));
    std::string pattern = (temporary / kWorkFolderPattern).native();
    if (::mkdtemp(pattern.data()) == nullptr)
        return std::unexpected(system::os_error_text(errno));
    system::Descriptor folder(
        ::open(pattern.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int opened = errno;
        ::rmdir(pattern.c_str());
        return std::unexpected(system::os_error_text(opened));
    }
    return WorkFolder(fs::path(pattern), std::move(folder));
}

WorkFolder::WorkFolder(fs::path path, system::Descriptor folder)
    : path_(std::move(path)), folder_(std::move(folder)) {}

WorkFolder::~WorkFolder() {
    if (folder_.get() < 0)
        return;  // moved from
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::expected<void, std::string> WorkFolder::move_to(const std::string& name,
                                                     const ScopedEntry& output) const {
    const int target = output.folder.get();
    if (::renameat2(folder_.get(), name.c_str(), target, output.name.c_str(), RENAME_NOREPLACE) ==
        0)
        return {};
    if (errno != EXDEV)
        return failure(errno);
    const system::Descriptor from(
        ::openat(folder_.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (from.get() < 0)
        return failure(errno);
    system::Descriptor to(::openat(target, output.name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (to.get() < 0)
        return failure(errno);
    int error = copy_all(from.get(), to.get());
    if (to.close() != 0 && error == 0)
        error = errno;
    if (error != 0) {
        ::unlinkat(target, output.name.c_str(), 0);
        return std::unexpected(system::os_error_text(error));
    }
    return {};
}

}  // namespace orvanel::atelier
