// A program on Windows is usually written without the extension its file carries ("pandoc" for
// pandoc.exe, "winget" for winget.exe): the shell tries the executable extensions of PATHEXT in
// each folder before it goes on to the next.
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "system/environment.h"
#include "system/owner.h"
#include "system/program_search.h"
#include "system/windows/wide_text.h"

namespace orvanel::system {
namespace {

constexpr std::string_view kDefaultExtensions =
    ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";

std::vector<std::wstring> executable_extensions() {
    const std::string list = environment_value("PATHEXT").value_or(std::string(kDefaultExtensions));
    std::vector<std::wstring> extensions;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            extensions.push_back(wide_from_utf8(std::string_view(list).substr(start, end - start)));
        start = end + 1;
    }
    return extensions;
}

using FindOwner = Owner<std::remove_pointer_t<HANDLE>, ::FindClose>;

// `path` with its added extension as the folder's entry spells it: PATHEXT is often written in
// capitals, the files mostly are not. A match through the entry's short name keeps the
// extension as tried.
std::filesystem::path with_extension_as_on_disk(const std::filesystem::path& path,
                                                std::size_t extension_length) {
    WIN32_FIND_DATAW entry{};
    const HANDLE found = ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE)
        return path;
    const FindOwner owner(found);
    const std::wstring tried = path.filename().wstring();
    if (::CompareStringOrdinal(entry.cFileName, -1, tried.c_str(), -1, TRUE) != CSTR_EQUAL)
        return path;
    const std::wstring_view on_disk(entry.cFileName);
    std::wstring name = tried.substr(0, tried.size() - extension_length);
    name += on_disk.substr(on_disk.size() - extension_length);
    return path.parent_path() / name;
}

}  // namespace

std::optional<std::filesystem::path> program_in_folder(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name) {
    const auto as_written = folder / name;
    if (names_file(as_written))
        return as_written;
    if (name.has_extension())
        return std::nullopt;
    for (const std::wstring& extension : executable_extensions()) {
        auto path = as_written;
        path += extension;
        if (names_file(path))
            return with_extension_as_on_disk(path, extension.size());
    }
    return std::nullopt;
}

}  // namespace orvanel::system
