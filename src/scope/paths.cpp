#include <deque>
#include <system_error>
#include <vector>

#include "scope/folder_scope.h"
#include "system/canonical_path.h"
#include "system/folder_entry.h"
#include "system/os_error.h"
#include "system/path_text.h"

namespace orvanel::scope {
namespace {

namespace fs = std::filesystem;

// The system would read a path only up to its first NUL, which is then not the path we check.
bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// A path text as its root ("/", "C:\\", nothing for a relative text) and its named components;
// empty and "." components say nothing and are dropped.
struct Parts {
    fs::path root;
    std::vector<fs::path> components;
};

Parts parts_of(std::string_view text) {
    const fs::path path = system::path_from_utf8(text);
    Parts parts{path.root_path(), {}};
    for (const auto& part : path.relative_path())
        if (!part.empty() && part != ".")
            parts.components.push_back(part);
    return parts;
}

// The root and the first `count` components, joined as text: appending a component that looks
// like a drive ("C:" after a verbatim prefix) must not start a new path.
fs::path joined(const Parts& parts, std::size_t count) {
    fs::path path = parts.root.empty() ? fs::path(".") : parts.root;
    for (std::size_t i = 0; i < count; ++i) {
        if (!path.native().ends_with(fs::path::preferred_separator))
            path += fs::path::preferred_separator;
        path += parts.components[i].native();
    }
    return path;
}

std::expected<fs::path, std::string> canonical_of(const fs::path& path) {
    auto canonical = system::canonical_path(path);
    if (!canonical)
        return std::unexpected(system::os_error_text(canonical.error()));
    return std::move(*canonical);
}

}  // namespace

std::expected<fs::path, std::string> resolve_existing(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    return canonical_of(system::path_from_utf8(text));
}

std::expected<fs::path, std::string> resolve_new(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    Parts parts = parts_of(text);
    if (parts.components.empty() || parts.components.back() == "..")
        return std::unexpected("the path names no file");
    const fs::path name = parts.components.back();
    parts.components.pop_back();

    std::size_t existing = parts.components.size();
    std::deque<fs::path> missing;
    while (!system::occupied(joined(parts, existing))) {
        if (existing == 0)
            return std::unexpected("no folder of the path exists");
        missing.push_front(parts.components[--existing]);
    }
    // ".." after a folder that does not exist cannot be resolved by the system, and appending it
    // as text would let the path climb out of the folder it seems to lie in.
    for (const auto& component : missing)
        if (component == "..")
            return std::unexpected("the path climbs out of a missing folder");

    auto resolved = canonical_of(joined(parts, existing));
    if (!resolved)
        return resolved;
    for (const auto& component : missing)
        *resolved /= component;
    *resolved /= name;
    // Folders could be made one by one below a held folder to any depth, but a path the system
    // cannot name again (resolving, opening, the tools) would be a folder nobody can use.
    if (resolved->native().size() > system::longest_path())
        return std::unexpected(
            system::os_error_text(std::make_error_code(std::errc::filename_too_long)));
    return resolved;
}

std::expected<fs::path, std::string> nearest_existing(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    const Parts parts = parts_of(text);
    std::size_t existing = parts.components.size();
    while (!system::occupied(joined(parts, existing))) {
        if (existing == 0)
            return std::unexpected("no folder of the path exists");
        --existing;
    }
    return canonical_of(joined(parts, existing));
}

}  // namespace orvanel::scope
