#include "atelier/scope/folder_scope.h"

#include <sys/stat.h>

#include <deque>
#include <system_error>
#include <vector>

#include "system/os_error.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

// The system would read a path only up to its first NUL, which is then not the path we check.
bool has_nul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// The named components of a path text; empty and "." components say nothing and are dropped.
std::vector<std::string> components_of(std::string_view text) {
    std::vector<std::string> components;
    while (!text.empty()) {
        const auto slash = text.find('/');
        const std::string_view part = text.substr(0, slash);
        if (!part.empty() && part != ".")
            components.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        text.remove_prefix(slash + 1);
    }
    return components;
}

std::filesystem::path joined(bool absolute, const std::vector<std::string>& components,
                             std::size_t count) {
    std::filesystem::path path = absolute ? "/" : ".";
    for (std::size_t i = 0; i < count; ++i)
        path /= system::path_from_utf8(components[i]);
    return path;
}

// Tests existence without following a final link, as a link already is something there.
bool exists_here(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_existing(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    std::error_code error;
    auto canonical = std::filesystem::canonical(system::path_from_utf8(text), error);
    if (error)
        return std::unexpected(system::os_error_text(error.value()));
    return canonical;
}

std::expected<std::filesystem::path, std::string> resolve_new(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    const bool absolute = text.starts_with('/');
    std::vector<std::string> folders = components_of(text);
    if (folders.empty() || folders.back() == "..")
        return std::unexpected("the path names no file");
    const std::string name = folders.back();
    folders.pop_back();

    std::size_t existing = folders.size();
    std::deque<std::string> missing;
    while (!exists_here(joined(absolute, folders, existing))) {
        if (existing == 0)
            return std::unexpected("no folder of the path exists");
        missing.push_front(folders[--existing]);
    }
    // ".." after a folder that does not exist cannot be resolved by the system, and appending it
    // as text would let the path climb out of the folder it seems to lie in.
    for (const auto& component : missing)
        if (component == "..")
            return std::unexpected("the path climbs out of a missing folder");

    auto resolved = resolve_existing(joined(absolute, folders, existing).native());
    if (!resolved)
        return resolved;
    for (const auto& component : missing)
        *resolved /= system::path_from_utf8(component);
    *resolved /= system::path_from_utf8(name);
    // Folders could be made one by one below a descriptor to any depth, but a path the system
    // cannot name again (resolving, opening, the tools) would be a folder nobody can use.
    if (resolved->native().size() >= PATH_MAX)
        return std::unexpected(system::os_error_text(ENAMETOOLONG));
    return resolved;
}

std::expected<std::filesystem::path, std::string> nearest_existing(std::string_view text) {
    if (has_nul(text))
        return std::unexpected("the path contains a NUL character");
    const bool absolute = text.starts_with('/');
    const std::vector<std::string> components = components_of(text);
    std::size_t existing = components.size();
    while (!exists_here(joined(absolute, components, existing))) {
        if (existing == 0)
            return std::unexpected("no folder of the path exists");
        --existing;
    }
    return resolve_existing(joined(absolute, components, existing).native());
}

}  // namespace orvanel::atelier
