// The lexical work the path functions do on the site's path texts: no file is touched. The rules
// follow the system's way of writing paths (system::PathStyle); both styles are built everywhere
// so that each system's answers can be checked on the other.
//
// On Windows a path may start at a drive's root ("C:/"), a share ("//server/share/") or the
// verbatim prefix ("\\?\C:\"), all absolute; at the current drive's root ("/a") or at a drive's
// current folder ("C:a"), neither absolute. "\" separates names as "/" does. The normalised
// answers use "/", except below the verbatim prefix, where the system takes only "\".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/path_text.h"

namespace orvanel::shell {

using system::PathStyle;

// "." and empty names dropped, ".." takes the previous name away (never above a root folder),
// no trailing separator after a name; "" becomes ".".
std::string normalize_path(std::string_view path, PathStyle style);
// The non-empty parts joined with separators, normalised.
std::string join_paths(const std::vector<std::string>& parts, PathStyle style);
// The parts taken from the folder `base` one by one, normalised. An absolute part starts afresh.
// On Windows a part at the current drive's root ("/x") stays on `base`'s drive or share, and one
// at another drive's current folder ("D:x") is taken from that drive's root, as a text alone
// cannot tell that drive's current folder.
std::string resolve_paths(std::string_view base, const std::vector<std::string>& parts,
                          PathStyle style);
// The folder part, as written: "/a/b" -> "/a", "a" -> ".", "/" -> "/", "C:/a" -> "C:/".
std::string dirname_of(std::string_view path, PathStyle style);
// The last name, without `suffix` when it ends with it and is longer; "" for a root.
std::string basename_of(std::string_view path, std::string_view suffix, PathStyle style);
// The text after the last dot of the last name, unless that dot starts the name: "a.tar.gz" ->
// "gz", ".profile" -> "".
std::string extname_of(std::string_view path, PathStyle style);
// Whether the path names one place whatever the current folder.
bool is_absolute_path(std::string_view path, PathStyle style);

}  // namespace orvanel::shell
