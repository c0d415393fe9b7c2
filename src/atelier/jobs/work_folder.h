// A folder of this program's own for the converters to write into. They write by path, and a
// folder of the pick on that path could be swapped for a link before they write; so they write
// here, and the result moves into the scope through the output's held folder.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "atelier/atelier.h"
#include "system/descriptor.h"

namespace orvanel::atelier {

class WorkFolder {
  public:
    // A new private folder (0700 on POSIX) in the temporary folder, removed with everything in it
    // at the end.
    static std::expected<WorkFolder, std::string> make();

    WorkFolder(WorkFolder&&) noexcept = default;
    WorkFolder& operator=(WorkFolder&&) = delete;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    const std::filesystem::path& path() const { return path_; }

    // Moves the file `name` of this folder to `output`, never over a file already there:
    // "no output written" when the file is missing, "output exists" when the place is taken.
    // Across file systems the bytes are copied into a new file, which is removed if the copy fails.
    std::expected<void, std::string> move_to(const std::string& name,
                                             const scope::ScopedEntry& output) const;

  private:
    WorkFolder(std::filesystem::path path, system::Descriptor folder);

    std::filesystem::path path_;
    system::Descriptor folder_;
};

}  // namespace orvanel::atelier
