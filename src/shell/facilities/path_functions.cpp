#include "shell/facilities/path_functions.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "system/path_text.h"
#include "system/user_folders.h"

namespace orvanel::shell {
namespace {

std::string_view without_trailing_slashes(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    return path;
}

std::expected<std::string, std::string> text_argument(const Json& args, std::string_view key) {
    if (const std::string* value = string_member(args, key)) {
        return *value;
    }
    return std::unexpected("the argument \"" + std::string(key) + "\" must be a string");
}

std::expected<std::vector<std::string>, std::string> text_list_argument(const Json& args,
                                                                        std::string_view key) {
    const Json* list = member_of_type(args, key, Json::value_t::array);
    std::vector<std::string> texts;
    for (const Json& item : list ? *list : Json::array()) {
        if (!item.is_string()) {
            break;
        }
        texts.push_back(item.get<std::string>());
    }
    if (!list || texts.size() != list->size()) {
        return std::unexpected("the argument \"" + std::string(key) +
                               "\" must be an array of strings");
    }
    return texts;
}

// A folder as the site sees it: UTF-8 with "/" between the names (on Windows too, where the
// system takes either separator), so that the functions below can take it apart.
std::string folder_text(const std::filesystem::path& folder) {
    const std::u8string text = folder.generic_u8string();
    return {text.begin(), text.end()};
}

std::string current_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? "/" : folder_text(folder);
}

using system::StandardFolder;

// Whose folder a name means: the user's own, or the program's folder inside one of them.
enum class Whose { user, app };

struct NamedFolder {
    std::string_view name;
    StandardFolder folder;
    Whose whose = Whose::user;
    std::string_view below = {};  // a folder inside the program's own
};

constexpr std::array<NamedFolder, 20> kNamedFolders = {{
    {"home", StandardFolder::home},
    {"desktop", StandardFolder::desktop},
    {"document", StandardFolder::documents},
    {"download", StandardFolder::downloads},
    {"audio", StandardFolder::music},
    {"picture", StandardFolder::pictures},
    {"public", StandardFolder::public_share},
    {"template", StandardFolder::templates},
    {"video", StandardFolder::videos},
    {"config", StandardFolder::config},
    // The same data folder as the folder scope's store and the web view's data.
    {"data", StandardFolder::data},
    {"local_data", StandardFolder::data},
    {"cache", StandardFolder::cache},
    {"runtime", StandardFolder::runtime},
    {"temp", StandardFolder::temp},
    {"app_config", StandardFolder::config, Whose::app},
    {"app_data", StandardFolder::data, Whose::app},
    {"app_local_data", StandardFolder::data, Whose::app},
    {"app_cache", StandardFolder::cache, Whose::app},
    {"app_log", StandardFolder::data, Whose::app, "logs"},
}};

}  // namespace

std::string normalize_path(std::string_view path) {
    const bool absolute = path.starts_with('/');
    std::vector<std::string_view> names;
    while (!path.empty()) {
        std::string_view part = path.substr(0, path.find('/'));
        path.remove_prefix(std::min(path.size(), part.size() + 1));
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            names.push_back(part);
        } else if (!names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (!absolute) {
            names.push_back(part);
        }
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < names.size(); ++i) {
        result += (i == 0 ? "" : "/") + std::string(names[i]);
    }
    return result.empty() ? "." : result;
}

std::string join_paths(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            joined += (joined.empty() ? "" : "/") + part;
        }
    }
    return normalize_path(joined);
}

std::string resolve_paths(std::string_view base, const std::vector<std::string>& parts) {
    std::string path(base);
    for (const std::string& part : parts) {
        path = part.starts_with('/') ? part : path + "/" + part;
    }
    return normalize_path(path);
}

std::string dirname_of(std::string_view path) {
    path = without_trailing_slashes(path);
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return ".";
    }
    std::string_view folder = without_trailing_slashes(path.substr(0, slash));
    return folder.empty() || folder == "/" ? "/" : std::string(folder);
}

std::string basename_of(std::string_view path, std::string_view suffix) {
    path = without_trailing_slashes(path);
    if (path == "/") {
        return "";
    }
    std::string_view name = path.substr(path.rfind('/') + 1);
    if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    return std::string(name);
}

std::string extname_of(std::string_view path) {
    std::string name = basename_of(path);
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

std::expected<std::string, std::string> standard_folder(std::string_view name,
                                                        std::string_view app_identifier) {
    const auto row = std::find_if(kNamedFolders.begin(), kNamedFolders.end(),
                                  [&](const NamedFolder& folder) { return folder.name == name; });
    if (row == kNamedFolders.end()) {
        return std::unexpected("no standard folder is named \"" + std::string(name) + "\"");
    }
    std::optional<std::filesystem::path> path = system::standard_folder_path(row->folder);
    if (!path) {
        return std::unexpected("the folder \"" + std::string(name) +
                               "\" is not set on this computer");
    }
    if (row->whose == Whose::app) {
        *path /= system::path_from_utf8(app_identifier);
        if (!row->below.empty()) {
            *path /= row->below;
        }
    }
    return folder_text(*path);
}

std::expected<Json, std::string> run_path_function(std::string_view command, const Json& args,
                                                   std::string_view app_identifier) {
    const std::string_view function = command.substr(command.rfind(':') + 1);
    if (function == "resolve_directory") {
        auto name = text_argument(args, "directory");
        if (!name) {
            return std::unexpected(name.error());
        }
        auto folder = standard_folder(*name, app_identifier);
        if (!folder) {
            return std::unexpected(folder.error());
        }
        return Json(*folder);
    }
    if (function == "resolve" || function == "join") {
        auto parts = text_list_argument(args, "paths");
        if (!parts) {
            return std::unexpected(parts.error());
        }
        return Json(function == "join" ? join_paths(*parts)
                                       : resolve_paths(current_folder(), *parts));
    }
    auto path = text_argument(args, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    if (function == "normalize") {
        return Json(normalize_path(*path));
    }
    if (function == "dirname") {
        return Json(dirname_of(*path));
    }
    if (function == "basename") {
        const std::string* suffix = string_member(args, "ext");
        return Json(basename_of(*path, suffix ? *suffix : ""));
    }
    if (function == "extname") {
        return Json(extname_of(*path));
    }
    if (function == "is_absolute") {
        return Json(path->starts_with('/'));
    }
    return std::unexpected("unknown command \"" + std::string(command) + "\"");
}

}  // namespace orvanel::shell
