#include "update/install.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "system/process.h"

namespace orvanel::update {

namespace {

constexpr std::size_t kOutputTail = 600;

std::string system_error(const std::string& what) {
    return what + ": " + std::strerror(errno);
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

// Writes the package to a new private file and gives its name.
std::expected<std::string, std::string> write_temporary(std::string_view package,
                                                        const char* pattern) {
    gchar* name = nullptr;
    GError* error = nullptr;
    const int fd = g_file_open_tmp(pattern, &name, &error);
    if (fd < 0) {
        std::string message = error->message;
        g_error_free(error);
        return std::unexpected("cannot store the package: " + message);
    }
    std::string path = name;
    g_free(name);
    if (auto filled = fill_file(fd, path, package, 0600); !filled) {
        return std::unexpected(filled.error());
    }
    return path;
}

std::string tail(std::string_view text) {
    while (!text.empty() && g_ascii_isspace(text.back()))
        text.remove_suffix(1);
    return std::string(text.substr(text.size() > kOutputTail ? text.size() - kOutputTail : 0));
}

// Runs a package manager as administrator through pkexec, which asks for the password; no
// time-out, since a person is answering.
std::expected<void, std::string> run_as_administrator(const std::vector<std::string>& command) {
    const std::string shown = "pkexec " + command[0] + " " + command[1];
    const auto ran = system::run_process("pkexec", command, {.search_path = true});
    if (!ran)
        return std::unexpected(shown + " failed: " + ran.error());
    if (ran->exit_code == 0)
        return {};
    std::string message = shown + " failed: exited with code " + std::to_string(ran->exit_code);
    if (const std::string error_output = tail(ran->standard_error); !error_output.empty())
        message += ": " + error_output;
    return std::unexpected(message);
}

std::expected<void, std::string> install_with(std::string_view package, const char* pattern,
                                              const char* manager, const char* option) {
    const auto file = write_temporary(package, pattern);
    if (!file)
        return std::unexpected(file.error());
    auto installed = run_as_administrator({manager, option, *file});
    ::unlink(file->c_str());
    return installed;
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
            return install_with(package, "orvanel-update-XXXXXX.deb", "dpkg", "-i");
        case PackageKind::rpm:
            return install_with(package, "orvanel-update-XXXXXX.rpm", "rpm", "-U");
        case PackageKind::appimage:
            return replace_appimage(copy.program, package);
        case PackageKind::unknown:
            break;
    }
    return std::unexpected("this copy was not installed from a package, so it cannot be updated");
}

}  // namespace orvanel::update
