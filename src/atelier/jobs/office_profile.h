// LibreOffice's profile for PDF conversions: one folder per user that nobody else can have made,
// and one office run at a time on it across every process of that user (the window and the
// terminal program alike), since an office started on a profile in use fails instead of
// converting.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "system/descriptor.h"

namespace orvanel::atelier {

struct OfficeProfile {
    std::filesystem::path folder;
    // The file beside the folder (its name with ".lock") whose lock an office run holds.
    system::Descriptor lock;
};

// The profile folder of this process (kOfficeProfileName unless use_office_profile named
// another) in this user's private place
// (system::private_location: the runtime folder or the temporary folder with the user id on
// POSIX, the local data folder on Windows), made private when missing; and its lock file beside
// it, made when missing. A folder that is not a private folder of this user (another user's,
// open to others, a link), or a lock file that someone else could open, is refused.
std::expected<OfficeProfile, std::string> private_office_profile();

// Runs `office` with `arguments` as run_tool does, once no other office run holds `profile`.
// The wait for it counts against `timeout`: "timeout" when it is used up before the office ends.
std::expected<void, std::string> run_office(const std::filesystem::path& office,
                                            const std::vector<std::string>& arguments,
                                            const OfficeProfile& profile,
                                            std::chrono::milliseconds timeout);

}  // namespace orvanel::atelier
