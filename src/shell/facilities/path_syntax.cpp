#include "shell/facilities/path_syntax.h"

#include <algorithm>
#include <cstddef>

namespace orvanel::shell {
namespace {

constexpr std::string_view kVerbatimPrefix = R"(\\?\)";

bool is_separator(char c, PathStyle style) {
    return c == '/' || (style == PathStyle::windows && c == '\\');
}

// Where a path starts: the text of its root as written, and what that root means.
struct Root {
    std::string_view text;    // "", "/", "C:", "C:/", "//server/share/", "\\?\C:\"
    bool absolute = false;    // one place whatever the current folder
    bool has_folder = false;  // ends at a root folder, which ".." cannot climb above
    bool verbatim = false;    // "\\?\": the system takes the names after it as written
};

// The index past the name starting at `at` and the one separator after it.
std::size_t past_name(std::string_view path, std::size_t at, PathStyle style) {
    while (at < path.size() && !is_separator(path[at], style)) {
        ++at;
    }
    return std::min(at + 1, path.size());
}

bool starts_with_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

Root windows_root(std::string_view path) {
    constexpr PathStyle style = PathStyle::windows;
    const auto separator_at = [&](std::size_t i) {
        return i < path.size() && is_separator(path[i], style);
    };
    if (path.starts_with(kVerbatimPrefix)) {
        // "\\?\C:\" or "\\?\UNC\server\share\"
        const int names = path.substr(kVerbatimPrefix.size()).starts_with(R"(UNC\)") ? 3 : 1;
        std::size_t end = kVerbatimPrefix.size();
        for (int i = 0; i < names; ++i) {
            end = past_name(path, end, style);
        }
        return {path.substr(0, end), true, true, true};
    }
    if (separator_at(0) && separator_at(1) && path.size() > 2 && !separator_at(2)) {
        return {path.substr(0, past_name(path, past_name(path, 2, style), style)), true, true};
    }
    if (separator_at(0)) {
        return {path.substr(0, 1), false, true};
    }
    if (starts_with_drive(path)) {
        return separator_at(2) ? Root{path.substr(0, 3), true, true} : Root{path.substr(0, 2)};
    }
    return {};
}

Root root_of(std::string_view path, PathStyle style) {
    if (style == PathStyle::windows) {
        return windows_root(path);
    }
    return path.starts_with('/') ? Root{path.substr(0, 1), true, true} : Root{};
}

std::string_view without_trailing_separators(std::string_view text, PathStyle style) {
    while (!text.empty() && is_separator(text.back(), style)) {
        text.remove_suffix(1);
    }
    return text;
}

std::size_t last_separator(std::string_view text, PathStyle style) {
    const auto found =
        std::find_if(text.rbegin(), text.rend(), [&](char c) { return is_separator(c, style); });
    return found == text.rend() ? std::string_view::npos
                                : static_cast<std::size_t>(text.rend() - found - 1);
}

// The path after its root, without the separators at its end.
std::string_view names_part(std::string_view path, const Root& root, PathStyle style) {
    return without_trailing_separators(path.substr(root.text.size()), style);
}

// The drive letter a root is on, or 0 for a share or no drive.
char drive_of(const Root& root) {
    std::string_view text = root.text;
    if (root.verbatim) {
        text.remove_prefix(kVerbatimPrefix.size());
    }
    return starts_with_drive(text) ? static_cast<char>(text[0] | 0x20) : '\0';
}

// Takes `part` from the folder `path`, in place: a relative part is appended, so that a long
// list of parts costs its length and not its length times the number of parts.
void take_from(std::string& path, const std::string& part, PathStyle style) {
    const Root root = root_of(part, style);
    if (root.absolute) {
        path = part;
    } else if (root.has_folder) {
        // "/x" on Windows: the root folder of the folder's drive or share.
        path = std::string(without_trailing_separators(root_of(path, style).text, style)) + part;
    } else if (!root.text.empty()) {  // "D:x" on Windows
        if (drive_of(root_of(path, style)) != drive_of(root)) {
            path = root.text;
        }
        path += '/';
        path.append(part, root.text.size());
    } else {
        path += '/';
        path += part;
    }
}

}  // namespace

std::string normalize_path(std::string_view path, PathStyle style) {
    const Root root = root_of(path, style);
    std::vector<std::string_view> names;
    std::string_view rest = path.substr(root.text.size());
    while (!rest.empty()) {
        const std::size_t end = past_name(rest, 0, style);
        std::string_view name = without_trailing_separators(rest.substr(0, end), style);
        rest.remove_prefix(end);
        if (name.empty() || name == ".") {
            continue;
        }
        if (name != "..") {
            names.push_back(name);
        } else if (!names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (!root.has_folder) {
            names.push_back(name);
        }
    }
    const char separator = root.verbatim ? '\\' : '/';
    std::string answer(root.text);
    std::replace_if(
        answer.begin(), answer.end(), [&](char c) { return is_separator(c, style); }, separator);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            answer += separator;
        }
        answer += names[i];
    }
    return answer.empty() ? "." : answer;
}

std::string join_paths(const std::vector<std::string>& parts, PathStyle style) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!part.empty()) {
            joined += (joined.empty() ? "" : "/") + part;
        }
    }
    return normalize_path(joined, style);
}

std::string resolve_paths(std::string_view base, const std::vector<std::string>& parts,
                          PathStyle style) {
    std::string path(base);
    for (const std::string& part : parts) {
        take_from(path, part, style);
    }
    return normalize_path(path, style);
}

std::string dirname_of(std::string_view path, PathStyle style) {
    const Root root = root_of(path, style);
    const std::string_view names = names_part(path, root, style);
    const std::size_t last = last_separator(names, style);
    if (last == std::string_view::npos) {
        return root.text.empty() ? "." : std::string(root.text);
    }
    return std::string(root.text) +
           std::string(without_trailing_separators(names.substr(0, last), style));
}

std::string basename_of(std::string_view path, std::string_view suffix, PathStyle style) {
    const std::string_view names = names_part(path, root_of(path, style), style);
    std::string_view name = names.substr(last_separator(names, style) + 1);
    if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
        name.remove_suffix(suffix.size());
    }
    return std::string(name);
}

std::string extname_of(std::string_view path, PathStyle style) {
    const std::string name = basename_of(path, {}, style);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

bool is_absolute_path(std::string_view path, PathStyle style) {
    return root_of(path, style).absolute;
}

}  // namespace orvanel::shell
