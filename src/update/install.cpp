#include "update/install.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "system/descriptor.h"
#include "system/os_error.h"
#include "system/process.h"

namespace orvanel::update {

namespace {

constexpr std::size_t kOutputTail = 600;

std::string system_error(const std::string& what) {
    return what + ": " + system::os_error_text(errno);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Fills the new file `name` open on `fd` with `bytes` and the given mode, flushes it to disk
// and closes it; on failure removes it and tells why.
std::expected<void, std::string> fill_file(int fd, const std::string& name, std::string_view bytes,
                                           mode_t mode) {
    errno = 0;
    const bool filled = write_all(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int fill_error = errno != 0 ? errno : EIO;
    const bool closed = ::close(fd) == 0;
    if (filled && closed)
        return {};
    if (!filled)
        errno = fill_error;
    const std::string message = system_error("cannot write " + name);
    ::unlink(name.c_str());
    return std::unexpected(message);
}

// The package in a sealed memory file. Once sealed, nobody (this process included) can change,
// grow or shrink its bytes, and no name in a folder leads to it, so the package manager reads
// exactly the bytes that were verified however long the password wait takes.
std::expected<system::Descriptor, std::string> sealed_copy(std::string_view package) {
    system::Descriptor file(::memfd_create("orvanel-update", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.get() < 0)
        return std::unexpected("cannot store the package: " + system::os_error_text(errno));
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
    errno = 0;
    if (!write_all(file.get(), package) || ::fcntl(file.get(), F_ADD_SEALS, kSeals) != 0) {
        return std::unexpected("cannot store the package: " +
                               system::os_error_text(errno != 0 ? errno : EIO));
    }
    return file;
}

// The name under which another process (the package manager, run as root) opens the sealed
// file this process holds open.
std::string name_for(const system::Descriptor& file) {
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(file.get());
}

std::string tail(std::string_view text) {
    while (!text.empty() && g_ascii_isspace(text.back()))
        text.remove_suffix(1);
    return std::string(text.substr(text.size() > kOutputTail ? text.size() - kOutputTail : 0));
}

// Runs a package manager as administrator through pkexec, which asks for the password (on this
// process's terminal when no desktop agent runs, hence this process's group); no time-out,
// since a person is answering.
std::expected<void, std::string> run_as_administrator(const std::vector<std::string>& command) {
    const std::string shown = "pkexec " + command[0] + " " + command[1];
    const auto ran = system::run_process(
        "pkexec", command, {.search_path = true, .group = system::ProcessGroup::shared});
    if (!ran)
        return std::unexpected(shown + " failed: " + ran.error());
    if (ran->exit_code == 0)
        return {};
    std::string message = shown + " failed: exited with code " + std::to_string(ran->exit_code);
    if (const std::string error_output = tail(ran->standard_error); !error_output.empty())
        message += ": " + error_output;
    return std::unexpected(message);
}

std::expected<void, std::string> install_with(std::string_view package, const char* manager,
                                              const char* option) {
    const auto file = sealed_copy(package);
    if (!file)
        return std::unexpected(file.error());
    // The file stays open here until the package manager has ended.
    return run_as_administrator({manager, option, name_for(*file)});
}

// Writes the new AppImage beside the old one and renames it over it, so the file is always
// either the old or the new program, never a part of one.
std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                  std::string_view package) {
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) != 0) {
        return std::unexpected(system_error("cannot read " + target.string()));
    }
    std::string temporary = (target.parent_path() / ".orvanel-update-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return std::unexpected(system_error("cannot write beside " + target.string()));
    if (auto filled = fill_file(fd, temporary, package, old_file.st_mode & 07777); !filled) {
        return filled;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const std::string message = system_error("cannot replace " + target.string());
        ::unlink(temporary.c_str());
        return std::unexpected(message);
    }
    return {};
}

}  // namespace

std::expected<void, std::string> install_package(const RunningCopy& copy,
                                                 std::string_view package) {
    switch (copy.kind) {
        case PackageKind::deb:
            return install_with(package, "dpkg", "-i");
        case PackageKind::rpm:
            return install_with(package, "rpm", "-U");
        case PackageKind::appimage:
            return replace_appimage(copy.program, package);
        case PackageKind::unknown:
            break;
    }
    return std::unexpected("this copy was not installed from a package, so it cannot be updated");
}

}  // namespace orvanel::update
