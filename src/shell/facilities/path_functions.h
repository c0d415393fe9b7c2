// The path functions the site may call ("core:path:*"): the standard folders of the user and of
// the application, and lexical work on path texts (no file is touched). No GUI header.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace orvanel::shell {

inline constexpr std::array<std::string_view, 8> kPathCommands = {
    "core:path:resolve_directory", "core:path:resolve",
    "core:path:normalize",         "core:path:join",
    "core:path:dirname",           "core:path:basename",
    "core:path:extname",           "core:path:is_absolute",
};

// Runs one path function on its arguments; the answer, or the message the promise rejects with.
std::expected<Json, std::string> run_path_function(std::string_view command, const Json& args,
                                                   std::string_view app_identifier);

// A standard folder by name ("home", "download", "app_data", ...; docs/ipc.md lists them).
std::expected<std::string, std::string> standard_folder(std::string_view name,
                                                        std::string_view app_identifier);

// "." and empty components dropped, ".." takes the previous name away (never above the root),
// no trailing "/"; "" becomes ".".
std::string normalize_path(std::string_view path);
// The parts joined with "/" (empty parts skipped), normalised.
std::string join_paths(const std::vector<std::string>& parts);
// The parts taken from `base` one by one, an absolute part starting afresh; normalised.
std::string resolve_paths(std::string_view base, const std::vector<std::string>& parts);
// The folder part: "/a/b" -> "/a", "a" -> ".", "/" -> "/".
std::string dirname_of(std::string_view path);
// The last name, without `suffix` when it ends with it and is longer.
std::string basename_of(std::string_view path, std::string_view suffix = {});
// The text after the last dot of the last name, unless that dot starts the name: "a.tar.gz" ->
// "gz", ".profile" -> "".
std::string extname_of(std::string_view path);

}  // namespace orvanel::shell
