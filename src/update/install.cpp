#include "update/install.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "system/atomic_file.h"
#include "system/os_error.h"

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

// Runs a package manager as administrator through pkexec, which asks for the password.
std::expected<void, std::string> run_as_administrator(std::vector<std::string> command) {
    const std::string shown = "pkexec " + command[0] + " " + command[1];
    command.insert(command.begin(), "pkexec");
    std::vector<gchar*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    gchar* output = nullptr;
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    const bool ran =
        g_spawn_sync(nullptr, argv.data(), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                     nullptr, nullptr, &output, &errors, &status, &error);
    const std::string error_output = tail(errors != nullptr ? errors : "");
    g_free(output);
    g_free(errors);
    if (ran && g_spawn_check_wait_status(status, &error))
        return {};
    std::string message = shown + " failed: " + error->message;
    g_error_free(error);
    if (!error_output.empty())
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
    const auto replaced = system::write_file_atomically(
        target, package, static_cast<std::filesystem::perms>(old_file.st_mode & 07777));
    if (!replaced) {
        const bool writing = replaced.error().stage == system::AtomicWriteFailure::Stage::write;
        return std::unexpected((writing ? "cannot write beside " : "cannot replace ") +
                               target.string() + ": " +
                               system::os_error_text(replaced.error().error));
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
