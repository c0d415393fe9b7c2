// The folder-scope store's loader: any file content either gives picks that are absolute paths
// or is set aside, and never crashes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scope/scope_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto made = std::filesystem::temp_directory_path() /
                    ("orvanel-fuzz-scope-" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        return made;
    }();
    const std::filesystem::path file = folder / "folder-scope.json";
    // A corrupt file is set aside under the first free ".corrupt" name; clearing it keeps
    // that search short.
    std::filesystem::remove(folder / "folder-scope.json.corrupt");
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto picks = orvanel::scope::load_picks(file);
    if (picks) {
        for (const auto& pick : *picks) {
            if (!pick.path.is_absolute())
                std::abort();
        }
    }
    return 0;
}
