// Names for files that come from the web: short, lower-case ASCII, never one already taken.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvanel::atelier {

// The name to store a download under, from the path of its address, the site's optional name
// hint and the response's media type (already lower-cased, without parameters). The result is
// made of ASCII lower-case letters, digits, "-" and "." and is never empty.
std::string pick_file_name(std::string_view url_path, std::optional<std::string_view> hint,
                           std::string_view media_type);

// The first of `name`, then stem-2.ext, stem-3.ext, ... that nothing in `folder` is called.
// It tests and does not reserve: the caller must still move its file in without replacing.
std::string free_file_name(const std::filesystem::path& folder, const std::string& name);

// Lower-cases `text` (full Unicode mapping), keeps ASCII letters and digits, folds the accented
// Latin letters to ASCII and turns every run of other characters into one "-", never at an end.
std::string fold_name(std::string_view text);

// A file name's extension: the text after its last dot, unless that dot starts the name.
std::string extension_of(const std::filesystem::path& path);

}  // namespace orvanel::atelier
