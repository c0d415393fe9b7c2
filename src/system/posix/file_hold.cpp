#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "system/file_hold.h"

namespace orvanel::system {
namespace {

std::unexpected<std::error_code> failed() {
    return std::unexpected(std::error_code(errno, std::system_category()));
}

}  // namespace

// flock belongs to the open file, not to the process: two opens of one file in this process
// exclude each other as two processes do.
std::expected<bool, std::error_code> try_hold(NativeHandle file) {
    while (::flock(file, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return false;
        if (errno != EINTR)
            return failed();
    }
    return true;
}

void release_hold(NativeHandle file) {
    ::flock(file, LOCK_UN);
}

std::expected<bool, std::error_code> still_named(NativeHandle file) {
    struct stat facts {};
    if (::fstat(file, &facts) != 0)
        return failed();
    return facts.st_nlink > 0;
}

}  // namespace orvanel::system
