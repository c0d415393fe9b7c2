// The user's folders on POSIX systems: the environment first, then the account database.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "system/user_folders.h"

namespace orvanel::system {
namespace {

std::optional<std::filesystem::path> absolute_variable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, since its first character is the terminator, so unset, empty
    // and relative values all fall through to the caller's next choice.
    if (value == nullptr || *value != '/')
        return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<std::filesystem::path> home_folder() {
    if (auto home = absolute_variable("HOME"))
        return home;
    // The entry lies in storage that a later lookup may overwrite, so its folder is copied into a
    // path at once.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::filesystem::path> user_data_folder() {
    if (auto data_home = absolute_variable("XDG_DATA_HOME"))
        return data_home;
    // With HOME=/home/u and no usable XDG_DATA_HOME this gives /home/u/.local/share.
    if (auto home = home_folder())
        return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace orvanel::system
