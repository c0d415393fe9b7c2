#include "atelier/jobs/office_profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>

#include "atelier/programs/programs.h"
#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kProfileName = "orvanel-atelier-office";
constexpr auto kLockPoll = std::chrono::milliseconds(50);

std::expected<fs::path, std::string> profile_path() {
    // The runtime folder belongs to the user alone; the temporary folder is shared by everyone,
    // so there the user id keeps one user's folder from standing in another's way.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        return fs::path(runtime) / kProfileName;
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return std::unexpected(error.message());
    return temporary / (std::string(kProfileName) + "-" + std::to_string(::geteuid()));
}

// A folder someone else made could hand the office their settings and macros.
std::expected<void, std::string> make_private_folder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(system::os_error_text(errno));
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return std::unexpected(system::os_error_text(errno));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 022) != 0)
        return std::unexpected("the office profile folder " + folder.string() +
                               " is not a private folder of this user");
    return {};
}

// Whoever can open the lock file can hold its lock, so no one else may even read it.
std::expected<system::Descriptor, std::string> open_private_lock(const fs::path& path) {
    system::Descriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock.get() < 0)
        return std::unexpected(system::os_error_text(errno));
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0)
        return std::unexpected(system::os_error_text(errno));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0)
        return std::unexpected("the office profile lock " + path.string() +
                               " is not a private file of this user");
    return lock;
}

// Waits until `deadline` at the latest for the lock, held until `lock` is closed. Locks of
// separate opens exclude each other, within one process too.
std::expected<void, std::string> wait_for_lock(const system::Descriptor& lock,
                                               Clock::time_point deadline) {
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return std::unexpected(system::os_error_text(errno));
        const auto now = Clock::now();
        if (now >= deadline)
            return std::unexpected("timeout");
        std::this_thread::sleep_for(std::min<Clock::duration>(kLockPoll, deadline - now));
    }
    return {};
}

}  // namespace

std::expected<OfficeProfile, std::string> private_office_profile() {
    auto folder = profile_path();
    if (!folder)
        return std::unexpected(folder.error());
    if (auto made = make_private_folder(*folder); !made)
        return std::unexpected(made.error());
    auto lock = open_private_lock(folder->string() + ".lock");
    if (!lock)
        return std::unexpected(lock.error());
    return OfficeProfile{std::move(*folder), std::move(*lock)};
}

std::expected<void, std::string> run_office(const fs::path& office,
                                            const std::vector<std::string>& arguments,
                                            const OfficeProfile& profile,
                                            std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    if (auto held = wait_for_lock(profile.lock, deadline); !held)
        return held;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero())
        return std::unexpected("timeout");
    auto ran = run_tool(office.string(), arguments, left);
    ::flock(profile.lock.get(), LOCK_UN);
    return ran;
}

}  // namespace orvanel::atelier
