/*
 * Answers the site's path commands: it takes the function from the last part of the command,
 * checks the arguments that function needs and returns JSON or an error message. The lexical
 * functions work on the given text alone. resolve_directory and resolve also ask the system for a
 * folder, through standard_folder and current_folder, and turn it into text with "/" before going
 * on. Nothing is kept between calls: the folder names are a constant table and the system is asked
 * anew each time.
 */
#include "shell/facilities/path_functions.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "shell/facilities/path_syntax.h"
#include "shell/ipc/request.h"
#include "system/path_text.h"
#include "system/user_folders.h"

namespace orvanel::shell {
namespace {

std::expected<std::string, std::string> text_argument(const Json& args, std::string_view key) {
    if (const std::string* value = string_member(args, key)) {
        return *value;
    }
    return std::unexpected("the argument \"" + std::string(key) + "\" must be a string");
}

// One test after the loop covers both failures. The loop stops at the first item that is not a
// string, so ["a", 1, "b"] leaves one text for three items and is refused. A missing list is
// looped over as an empty array, and an empty list passes.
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

// The error_code overload reports failure without throwing. If the current folder cannot be read,
// for instance because it was deleted, "/" gives resolve a base all the same.
std::string current_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? "/" : folder_text(folder);
}

constexpr PathStyle kStyle = system::kSystemPathStyle;

using system::StandardFolder;

// Whose folder a name means: the user's own, or the program's folder inside one of them.
enum class Whose { user, app };

struct NamedFolder {
    std::string_view name;
    StandardFolder folder;
    Whose whose = Whose::user;
    std::string_view below = {};  // a folder inside the program's own
};

// The array size must equal the number of rows. A larger one still compiles, but its spare entries
// have empty names, which a lookup of "" would match.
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

std::expected<std::string, std::string> standard_folder(std::string_view name,
                                                        std::string_view app_identifier) {
    const auto* const row =
        std::find_if(kNamedFolders.begin(), kNamedFolders.end(),
                     [&](const NamedFolder& folder) { return folder.name == name; });
    if (row == kNamedFolders.end()) {
        return std::unexpected("no standard folder is named \"" + echoed(name) + "\"");
    }
    std::optional<std::filesystem::path> path = system::standard_folder_path(row->folder);
    if (!path) {
        return std::unexpected("the folder \"" + echoed(name) + "\" is not set on this computer");
    }
    // With the identifier "x.y" and the data folder "/d", "app_log" gives "/d/x.y/logs". The
    // identifier must be a relative name, since /= with an absolute path replaces everything
    // before it.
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
    // "core:path:join" gives "join". Without a colon rfind returns npos, and npos + 1 wraps to 0,
    // so the whole text is taken.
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
        // The two differ on a part that starts at the root: in the POSIX style ["a", "/b"] joins
        // to "a/b", but resolves to "/b" because an absolute part drops what came before.
        return Json(function == "join" ? join_paths(*parts, kStyle)
                                       : resolve_paths(current_folder(), *parts, kStyle));
    }
    // The functions below share this argument, so those that take others must return before it. An
    // unknown function without a "path" string therefore gets the message about the argument, not
    // the one about the command.
    auto path = text_argument(args, "path");
    if (!path) {
        return std::unexpected(path.error());
    }
    if (function == "normalize") {
        return Json(normalize_path(*path, kStyle));
    }
    if (function == "dirname") {
        return Json(dirname_of(*path, kStyle));
    }
    if (function == "basename") {
        // Optional: if no string is found, nothing is cut off. The suffix is matched as text, dot
        // included, so "a.txt" gives "a" with ".txt" but "a." with "txt".
        const std::string* suffix = string_member(args, "ext");
        return Json(basename_of(*path, suffix ? *suffix : "", kStyle));
    }
    if (function == "extname") {
        return Json(extname_of(*path, kStyle));
    }
    if (function == "is_absolute") {
        return Json(is_absolute_path(*path, kStyle));
    }
    return std::unexpected("unknown command \"" + echoed(command) + "\"");
}

}  // namespace orvanel::shell
