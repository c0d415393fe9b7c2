// The standard folders on Linux, as GLib reads the XDG variables and user-dirs.dirs (once per
// process); the data folder follows the rule of user_folders.cpp.
#include <glib.h>

#include "system/user_folders.h"

namespace orvanel::system {
namespace {

std::optional<std::filesystem::path> known(const char* path) {
    // GLib answers null for a special folder the user has not set up; an empty string would make
    // an empty path, so both become nothing.
    if (path == nullptr || *path == '\0')
        return std::nullopt;
    // The path takes a copy: the string stays GLib's and must not be freed here.
    return std::filesystem::path(path);
}

std::optional<std::filesystem::path> special(GUserDirectory directory) {
    return known(g_get_user_special_dir(directory));
}

}  // namespace

std::optional<std::filesystem::path> standard_folder_path(StandardFolder folder) {
    switch (folder) {
        case StandardFolder::home:
            // GLib's own answer, kept for the process, so it can differ from home_folder(), which
            // reads HOME at each call.
            return known(g_get_home_dir());
        case StandardFolder::desktop:
            return special(G_USER_DIRECTORY_DESKTOP);
        case StandardFolder::documents:
            return special(G_USER_DIRECTORY_DOCUMENTS);
        case StandardFolder::downloads:
            return special(G_USER_DIRECTORY_DOWNLOAD);
        case StandardFolder::music:
            return special(G_USER_DIRECTORY_MUSIC);
        case StandardFolder::pictures:
            return special(G_USER_DIRECTORY_PICTURES);
        case StandardFolder::public_share:
            return special(G_USER_DIRECTORY_PUBLIC_SHARE);
        case StandardFolder::templates:
            return special(G_USER_DIRECTORY_TEMPLATES);
        case StandardFolder::videos:
            return special(G_USER_DIRECTORY_VIDEOS);
        case StandardFolder::config:
            return known(g_get_user_config_dir());
        case StandardFolder::data:
            // Not g_get_user_data_dir(), whose answer GLib keeps: a change of XDG_DATA_HOME while
            // running shows here at the next call.
            return user_data_folder();
        case StandardFolder::cache:
            return known(g_get_user_cache_dir());
        case StandardFolder::runtime:
            // Without XDG_RUNTIME_DIR GLib falls back to the user's cache folder, so a result here
            // does not prove that a runtime folder exists.
            return known(g_get_user_runtime_dir());
        case StandardFolder::temp:
            return known(g_get_tmp_dir());
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return std::nullopt;
}

}  // namespace orvanel::system
