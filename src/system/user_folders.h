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

}  // namespace orvanel::system
