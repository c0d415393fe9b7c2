// The file that keeps the folder scope's picks across runs.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "scope/folder_scope.h"

namespace orvanel::scope {

struct Pick {
    std::filesystem::path path;  // canonical
    PickKind kind = PickKind::file;
    friend bool operator==(const Pick&, const Pick&) = default;
};

// The picks stored in `file`. A missing file holds none. Anything else that is not a regular
// file of at most 1 MiB that parses (a link, a pipe, a folder, a huge file), is renamed aside
// unread and holds none; the error says it could not even be renamed, in which case
// the caller must not write over it.
std::expected<std::vector<Pick>, std::string> load_picks(const std::filesystem::path& file);

// Replaces `file` with `picks` in one step (refused when the store would outgrow 1 MiB): a
// temporary file beside it is written, flushed to disk and renamed over it, so a crash leaves
// either the old or the new file.
std::expected<void, std::string> save_picks(const std::filesystem::path& file,
                                            const std::vector<Pick>& picks);

}  // namespace orvanel::scope
