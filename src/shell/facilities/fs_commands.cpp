#include "shell/facilities/fs_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace orvanel::shell {
namespace {

namespace fs = std::filesystem;

struct Target {
    std::string text;  // as the site wrote it, for messages
    fs::path path;     // canonical
    bool exists = false;
};

// Whether the last name of the path is followed when it is a link: reading and writing go
// through to the link's target, so the target is what the scope must allow; removing takes the
// link itself away.
enum class LastName { followed, kept };

constexpr const char* kOutside = "outside the folders you opened";

std::string system_message(const std::string& text, int error) {
    return text + ": " + std::strerror(error);
}

// Whether the reason a path cannot be resolved may be told: only when the path lies in the
// scope as far as it exists. Elsewhere the answer must not depend on what exists. A text with ".."
// cannot be placed that way (the part that exists before a ".." is not where the path leads), so
// its reasons are never told.
bool may_tell_why(const std::string& text, const atelier::FolderCheck& folder_allowed) {
    for (const auto& component : fs::path(text)) {
        if (component == "..") {
            return false;
        }
    }
    auto place = atelier::nearest_existing(text);
    return place && folder_allowed(*place);
}

std::expected<Target, std::string> scoped_target(const Json& args,
                                                 const atelier::FolderCheck& folder_allowed,
                                                 LastName last) {
    const std::string* text = string_member(args, "path");
    if (!text) {
        return std::unexpected("the argument \"path\" must be a string");
    }
    Target target{*text, {}, false};
    if (last == LastName::followed) {
        if (auto existing = atelier::resolve_existing(*text)) {
            target.path = std::move(*existing);
            target.exists = true;
        }
    }
    if (target.path.empty()) {
        auto fresh = atelier::resolve_new(*text);
        if (!fresh) {
            if (!may_tell_why(*text, folder_allowed)) {
                return std::unexpected(kOutside);
            }
            return std::unexpected(*text + ": " + fresh.error());
        }
        target.path = std::move(*fresh);
        struct stat info {};
        target.exists = last == LastName::kept && ::lstat(target.path.c_str(), &info) == 0;
    }
    if (!folder_allowed(target.path)) {
        return std::unexpected(kOutside);
    }
    return target;
}

bool flag(const Json& args, std::string_view key) {
    const Json* value = member_of_type(args, key, Json::value_t::boolean);
    return value && value->get<bool>();
}

// The whole content of a file. O_NOFOLLOW: the canonical path names no link, unless one was put
// there since it was resolved, and that one must not lead elsewhere.
std::expected<std::string, std::string> read_whole_file(const Target& target) {
    int fd = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::unexpected(system_message(target.text, errno));
    }
    std::string content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        return std::unexpected(system_message(target.text, EISDIR));
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(system_message(target.text, error));
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

std::expected<void, std::string> write_whole_file(const Target& target, std::string_view data,
                                                  bool append) {
    int mode = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(target.path.c_str(), mode, 0666);
    if (fd < 0) {
        return std::unexpected(system_message(target.text, errno));
    }
    while (!data.empty()) {
        ssize_t wrote = ::write(fd, data.data(), data.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            int error = errno;
            ::close(fd);
            return std::unexpected(system_message(target.text, error));
        }
        data.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (::close(fd) != 0) {
        return std::unexpected(system_message(target.text, errno));
    }
    return {};
}

std::int64_t milliseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

IpcReply stat_reply(const Target& target) {
    struct stat info {};
    if (::stat(target.path.c_str(), &info) != 0) {
        return IpcReply::failed(system_message(target.text, errno));
    }
    return IpcReply::json({
        {"accessed_ms", milliseconds(info.st_atim)},
        {"is_directory", S_ISDIR(info.st_mode)},
        {"is_file", S_ISREG(info.st_mode)},
        {"modified_ms", milliseconds(info.st_mtim)},
        {"readonly", (info.st_mode & 0222) == 0},
        {"size", static_cast<std::uint64_t>(info.st_size)},
    });
}

IpcReply read_dir_reply(const Target& target, const atelier::FolderCheck& folder_allowed) {
    std::error_code error;
    fs::directory_iterator entries(target.path, error);
    Json listing = Json::array();
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        // A listing shows every entry: a folder picked with its entries only does not show
        // what lies in its sub-folders.
        if (!folder_allowed(entry.path())) {
            return IpcReply::failed(kOutside);
        }
        std::error_code ignored;
        listing.push_back({
            {"is_directory", entry.is_directory(ignored)},
            {"is_file", entry.is_regular_file(ignored)},
            {"is_symlink", entry.is_symlink(ignored)},
            {"name", entry.path().filename().string()},
        });
    }
    if (error) {
        return IpcReply::failed(target.text + ": " + error.message());
    }
    std::sort(listing.begin(), listing.end(),
              [](const Json& a, const Json& b) { return a["name"] < b["name"]; });
    return IpcReply::json(listing);
}

IpcReply mkdir_reply(const Target& target, bool recursive) {
    std::error_code error;
    if (recursive) {
        fs::create_directories(target.path, error);
    } else if (!fs::create_directory(target.path, error) && !error) {
        error = std::make_error_code(std::errc::file_exists);
    }
    if (error) {
        return IpcReply::failed(target.text + ": " + error.message());
    }
    return IpcReply::json(nullptr);
}

// True when the scope allows every entry below `folder`, which a recursive removal touches.
// Links are entries like any other and are not followed.
bool covers_everything_below(const fs::path& folder, const atelier::FolderCheck& folder_allowed) {
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(folder, error))) {
        return true;
    }
    fs::recursive_directory_iterator entries(folder, error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (!folder_allowed(entries->path())) {
            return false;
        }
    }
    return true;
}

IpcReply remove_reply(const Target& target, bool recursive,
                      const atelier::FolderCheck& folder_allowed) {
    if (!target.exists) {
        return IpcReply::failed(system_message(target.text, ENOENT));
    }
    std::error_code error;
    if (recursive) {
        if (!covers_everything_below(target.path, folder_allowed)) {
            return IpcReply::failed(kOutside);
        }
        fs::remove_all(target.path, error);
    } else {
        fs::remove(target.path, error);
    }
    if (error) {
        return IpcReply::failed(target.text + ": " + error.message());
    }
    return IpcReply::json(nullptr);
}

IpcReply run_on_target(std::string_view command, const IpcCall& call, const Target& target,
                       const atelier::FolderCheck& folder_allowed) {
    if (command == "exists") {
        return IpcReply::json(target.exists);
    }
    if (command == "stat") {
        return stat_reply(target);
    }
    if (command == "read_dir") {
        return read_dir_reply(target, folder_allowed);
    }
    if (command == "read_file" || command == "read_text_file") {
        auto content = read_whole_file(target);
        if (!content) {
            return IpcReply::failed(content.error());
        }
        return command == "read_file" ? IpcReply::bytes(std::move(*content))
                                      : IpcReply::text(std::move(*content));
    }
    if (command == "mkdir") {
        return mkdir_reply(target, flag(call.args, "recursive"));
    }
    if (command == "write_file" || command == "write_text_file") {
        auto written = write_whole_file(target, call.data, flag(call.args, "append"));
        return written ? IpcReply::json(nullptr) : IpcReply::failed(written.error());
    }
    if (command == "remove") {
        return remove_reply(target, flag(call.args, "recursive"), folder_allowed);
    }
    return IpcReply::failed("unknown command \"" + call.command + "\"");
}

}  // namespace

bool fs_command_carries_bytes(std::string_view command) {
    return command == "fs:write_file" || command == "fs:write_text_file";
}

IpcReply run_fs_command(const IpcCall& call, const atelier::FolderCheck& folder_allowed) {
    std::string_view command = call.command;
    if (!command.starts_with("fs:")) {
        return IpcReply::failed("unknown command \"" + call.command + "\"");
    }
    command.remove_prefix(3);
    LastName last = command == "remove" ? LastName::kept : LastName::followed;
    auto target = scoped_target(call.args, folder_allowed, last);
    if (!target) {
        return IpcReply::failed(target.error());
    }
    return run_on_target(command, call, *target, folder_allowed);
}

}  // namespace orvanel::shell
