/*
 * Reads the JSON arguments of an open dialog call into an OpenDialogOptions, or gives the message
 * for the first option found with a wrong type. Three readers, for flags, texts and filters, treat
 * an absent key and a JSON null alike and return the default. read_open_dialog_options runs them
 * in a fixed order and returns at the first error, so its caller gets no half-filled options. The
 * other two functions work on values already read: one builds a name pattern, the other chooses
 * how far a grant reaches.
 */
#include "shell/facilities/open_dialog_options.h"

#include <cctype>

namespace orvanel::shell {
namespace {

std::string must_be(std::string_view key, std::string_view what) {
    return "the option \"" + std::string(key) + "\" must be " + std::string(what);
}

std::expected<bool, std::string> flag(const Json& args, std::string_view key) {
    auto found = args.find(key);
    if (found == args.end() || found->is_null()) {
        return false;
    }
    if (!found->is_boolean()) {
        return std::unexpected(must_be(key, "true or false"));
    }
    return found->get<bool>();
}

std::expected<std::string, std::string> text(const Json& args, std::string_view key) {
    auto found = args.find(key);
    if (found == args.end() || found->is_null()) {
        return std::string();
    }
    if (!found->is_string()) {
        return std::unexpected(must_be(key, "a string"));
    }
    return found->get<std::string>();
}

std::expected<std::vector<FileFilter>, std::string> filters(const Json& args) {
    const std::string wrong = must_be("filters", "an array of {name, extensions} objects");
    auto found = args.find("filters");
    if (found == args.end() || found->is_null()) {
        return std::vector<FileFilter>{};
    }
    if (!found->is_array()) {
        return std::unexpected(wrong);
    }
    std::vector<FileFilter> result;
    for (const Json& item : *found) {
        const std::string* name = string_member(item, "name");
        const Json* extensions = member_of_type(item, "extensions", Json::value_t::array);
        if (!name || !extensions) {
            return std::unexpected(wrong);
        }
        FileFilter filter{*name, {}};
        // An empty array passes, which gives a filter with a name and no extensions.
        for (const Json& extension : *extensions) {
            if (!extension.is_string()) {
                return std::unexpected(wrong);
            }
            filter.extensions.push_back(extension.get<std::string>());
        }
        result.push_back(std::move(filter));
    }
    return result;
}

}  // namespace

std::expected<OpenDialogOptions, std::string> read_open_dialog_options(const Json& args) {
    OpenDialogOptions options;
    // The field pointers let one loop serve options of the same type. Flags are read before texts
    // and texts before filters, so with both "multiple" and "title" wrong the message names
    // "multiple".
    for (auto [key, field] :
         {std::pair{"directory", &options.directory}, std::pair{"multiple", &options.multiple},
          std::pair{"recursive", &options.recursive}}) {
        auto value = flag(args, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        *field = *value;
    }
    for (auto [key, field] :
         {std::pair{"title", &options.title}, std::pair{"default_path", &options.default_path}}) {
        auto value = text(args, key);
        if (!value) {
            return std::unexpected(value.error());
        }
        *field = std::move(*value);
    }
    auto chosen_filters = filters(args);
    if (!chosen_filters) {
        return std::unexpected(chosen_filters.error());
    }
    options.filters = std::move(*chosen_filters);
    return options;
}

// Only a lone "*" stands for every file; inside a longer text it is bracketed. "mp3" becomes
// "*.[mM][pP]3" and "a*" becomes "*.[aA][*]".
std::string extension_pattern(std::string_view extension) {
    if (extension == "*") {
        return "*";
    }
    std::string pattern = "*.";
    for (char c : extension) {
        // std::isalpha is undefined for negative values other than EOF, and a plain char holding a
        // UTF-8 byte above 127 may be negative.
        auto byte = static_cast<unsigned char>(c);
        if (std::isalpha(byte)) {
            pattern += {'[', static_cast<char>(std::tolower(byte)),
                        static_cast<char>(std::toupper(byte)), ']'};
        } else if (c == '*' || c == '?' || c == '[') {
            pattern += {'[', c, ']'};  // taken literally
        } else {
            pattern += c;
        }
    }
    return pattern;
}

// "recursive" counts only together with "directory"; for files it is ignored without an error.
scope::PickKind pick_kind(const OpenDialogOptions& options) {
    if (!options.directory) {
        return scope::PickKind::file;
    }
    return options.recursive ? scope::PickKind::folder_recursive : scope::PickKind::folder_children;
}

}  // namespace orvanel::shell
