// The options of the open dialog as the site passes them ("dialog:open"). No GUI header.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "scope/folder_scope.h"

namespace orvanel::shell {

// The one command of the dialog facility.
inline constexpr std::string_view kOpenDialogCommand = "dialog:open";

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct OpenDialogOptions {
    bool directory = false;  // choose folders instead of files
    bool multiple = false;
    bool recursive = false;  // a picked folder's grant covers everything below it
    std::vector<FileFilter> filters;
    std::string title;         // empty: the dialog's own
    std::string default_path;  // a folder to start in, or a file to start on
};

// The options, or the message the page's promise rejects with. Absent options take their
// defaults; present ones must have the documented type.
std::expected<OpenDialogOptions, std::string> read_open_dialog_options(const Json& args);

// The dialog's name pattern for one extension, matching it in any letter case: "md" ->
// "*.[mM][dD]".
std::string extension_pattern(std::string_view extension);

// How far a pick reaches in the folder scope.
scope::PickKind pick_kind(const OpenDialogOptions& options);

}  // namespace orvanel::shell
