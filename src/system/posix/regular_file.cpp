/*
 * Reads a whole file into memory, provided it is a regular file of at most `limit` bytes; a
 * symbolic link as the last part of the path is refused.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "system/descriptor.h"
#include "system/regular_file.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> failed(int error) {
    return std::unexpected(std::error_code(error, std::generic_category()));
}

}  // namespace

std::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& file,
                                                              std::size_t limit) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before the type check could
    // refuse it.
    Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid())
        return failed(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return failed(errno);
    if (!S_ISREG(status.st_mode))
        return failed(EINVAL);
    // The one extra byte tells a file of exactly `limit` bytes from a longer one.
    auto bytes = read_all(fd.get(), limit + 1);
    if (!bytes)
        return failed(bytes.error());
    if (bytes->size() > limit)
        return failed(EFBIG);
    return std::move(*bytes);
}

}  // namespace orvanel::system
