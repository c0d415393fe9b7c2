/*
 * Puts bytes into an anonymous memory file, seals it against change, and names it by a /proc path
 * that other processes can open.
 */
#include "system/sealed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace orvanel::system {

std::expected<SealedFile, int> seal_bytes(std::string_view name, std::string_view bytes) {
    Descriptor file(::memfd_create(std::string(name).c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!file.valid())
        return std::unexpected(errno);
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    // The bytes must go in before the seals, since F_SEAL_WRITE refuses later writes.
    if (const int error = write_all(file.get(), bytes); error != 0)
        return std::unexpected(error);
    if (::fcntl(file.get(), F_ADD_SEALS, kSeals) != 0)
        return std::unexpected(errno);
    return SealedFile(std::move(file));
}

// The name holds only while this process runs and keeps the descriptor open.
std::string SealedFile::name_for_others() const {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file_.get());
}

}  // namespace orvanel::system
