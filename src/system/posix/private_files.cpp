/*
 * Chooses a per-user location and creates or opens folders and files there that must belong to the
 * effective user. The folder and file openers accept what already exists, but only after checking
 * its type, owner and mode bits. The temporary_folder steps instead report a taken name to their
 * caller, and system errors come back as generic error codes.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "system/private_files.h"
#include "system/private_files_steps.h"

namespace orvanel::system {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::error_code> failed(int error) {
    return std::unexpected(std::error_code(error, std::generic_category()));
}

}  // namespace

std::expected<fs::path, std::error_code> private_location(std::string_view name) {
    // A relative or empty value is passed over. The fallback folder may be shared between users,
    // hence the user number in the name: "app" for user 1000 becomes "app-1000".
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fs::path(runtime) / name;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return std::unexpected(error);
    return temporary / (std::string(name) + "-" + std::to_string(::geteuid()));
}

// A folder someone else made could hand a program their settings.
std::expected<void, std::error_code> make_private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return failed(errno);
    struct stat info {};
    // lstat doesn't follow a link, so a symbolic link to a folder fails the S_ISDIR test.
    if (::lstat(folder.c_str(), &info) != 0)
        return failed(errno);
    // Others may read but not write: 0755 passes, while 0775 leaves 020 and is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return std::unexpected(not_private());
    return {};
}

// Whoever can open a lock file can hold its lock, so no one else may even read it.
std::expected<Descriptor, std::error_code> open_private_file(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file.valid())
        return failed(errno);
    struct stat info {};
    // Asks about the open descriptor, not the path, so the answer is about the very file that is
    // returned.
    if (::fstat(file.get(), &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return std::unexpected(not_private());
    return file;
}

namespace temporary_folder {

std::expected<bool, std::error_code> make(const fs::path& path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    // False means the name is taken, whoever owns it; nothing about the existing entry is checked.
    if (errno == EEXIST)
        return false;
    return failed(errno);
}

std::expected<Descriptor, std::error_code> hold(const fs::path& path) {
    // O_PATH refers to the folder without opening it for reading.
    Descriptor folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return failed(errno);
    return folder;
}

void remove(const fs::path& path) {
    ::rmdir(path.c_str());
}

}  // namespace temporary_folder

}  // namespace orvanel::system
