// The user's own folders, each decided by one rule that every module shares.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace orvanel::system {

// HOME when it is an absolute path, else the home folder of the account (on Windows:
// USERPROFILE, else the profile known folder); nothing when neither is known. Read afresh at
// every call.
std::optional<std::filesystem::path> home_folder();

// Where the user's programs keep their data: XDG_DATA_HOME when it is an absolute path (a
// relative one is ignored, as the XDG base-directory rules say), else .local/share in the home
// folder; nothing without a home folder (on Windows: LOCALAPPDATA when absolute, else the local
// application data known folder). Read afresh at every call.
std::optional<std::filesystem::path> user_data_folder();

// The data folder of the program named `identifier` ("com.orvanel.app"): the user's data folder
// joined with it.
std::optional<std::filesystem::path> app_data_folder(std::string_view identifier);

// The user's standard folders as the desktop names them, each decided by the system's own rule
// (the XDG user directories on Linux, as GLib reads them once per process; the known folders on
// Windows).
enum class StandardFolder {
    home,
    desktop,
    documents,
    downloads,
    music,
    pictures,
    public_share,
    templates,
    videos,
    config,   // settings that follow the user (on Windows the roaming application data)
    data,     // user_data_folder(), where the folder scope is kept too
    cache,    // data that may be thrown away
    runtime,  // per-session files (Linux only: none on Windows)
    temp,     // the temporary folder
};

// Where `folder` is, or nothing when this computer does not define it.
std::optional<std::filesystem::path> standard_folder_path(StandardFolder folder);

}  // namespace orvanel::system
