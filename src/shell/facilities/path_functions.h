// The path functions the site may call ("core:path:*"): the standard folders of the user and of
// the application, and lexical work on path texts (path_syntax.h) in the system's own style.
// No GUI header.
#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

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

}  // namespace orvanel::shell
