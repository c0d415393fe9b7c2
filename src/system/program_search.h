// Finding a program's file in a folder of a search list, as the system's own shell does there.
#pragma once

#include <filesystem>
#include <optional>

namespace orvanel::system {

// Whether `path` names an existing file, following links; a folder does not count.
bool names_file(const std::filesystem::path& path);

// The file in `folder` that runs as the program `name`: the file of exactly that name, and on
// Windows, when `name` has no extension, then `name` with each extension of PATHEXT in its order
// (".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC" when it is unset), the added extension
// spelled as the file's own name spells it. Nothing when none names a file.
std::optional<std::filesystem::path> program_in_folder(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name);

}  // namespace orvanel::system
