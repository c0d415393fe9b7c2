/*
 * Prepares a private profile folder with a lock file beside it, and runs the office program while
 * holding that lock. A caller first obtains an OfficeProfile, which carries the open lock file,
 * then passes it to run_office, which waits for the lock, starts the program with the time that is
 * left and releases the lock when the run returns. The profile's name is shared by the whole
 * process and guarded by a mutex.
 */
#include "atelier/jobs/office_profile.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "atelier/atelier.h"
#include "atelier/programs/programs.h"
#include "system/file_hold.h"
#include "system/os_error.h"
#include "system/path_text.h"
#include "system/private_files.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// try_hold reports a busy lock instead of waiting, so the wait sleeps between tries; a released
// lock may be noticed about this much later.
constexpr auto kLockPoll = std::chrono::milliseconds(50);

struct ProfileName {
    std::mutex guard;
    std::string name{kOfficeProfileName};
};

ProfileName& profile_name() {
    static ProfileName chosen;
    return chosen;
}

// Returns a copy made under the mutex, so the caller can use it while another thread changes the
// name.
std::string current_profile_name() {
    ProfileName& chosen = profile_name();
    std::lock_guard lock(chosen.guard);
    return chosen.name;
}

// `refusal` is the answer when the entry exists but is not private; any other failure is the
// system's own words.
std::string error_text(const std::error_code& error, const std::string& refusal) {
    if (error == system::not_private())
        return refusal;
    return system::os_error_text(error);
}

// Waits until `deadline` at the latest for the lock, held until it is unlocked or `lock` is
// closed.
std::expected<void, std::string> wait_for_lock(const system::Descriptor& lock,
                                               Clock::time_point deadline) {
    for (;;) {
        const auto taken = system::try_hold(lock.get());
        if (!taken)
            return std::unexpected(system::os_error_text(taken.error()));
        if (*taken)
            return {};
        const auto now = Clock::now();
        if (now >= deadline)
            return std::unexpected("timeout");
        // The sleep is capped at the time left: with 20 ms to go it asks for 20 ms, not 50, and
        // the lock is tried once more before "timeout" is answered.
        std::this_thread::sleep_for(std::min<Clock::duration>(kLockPoll, deadline - now));
    }
}

}  // namespace

// Affects later calls of private_office_profile only; a profile already handed out keeps its
// folder and lock.
void use_office_profile(std::string name) {
    ProfileName& chosen = profile_name();
    std::lock_guard lock(chosen.guard);
    chosen.name = std::move(name);
}

std::expected<OfficeProfile, std::string> private_office_profile() {
    auto folder = system::private_location(current_profile_name());
    if (!folder)
        return std::unexpected(system::os_error_text(folder.error()));
    // A folder someone else made could hand the office their settings and macros.
    if (auto made = system::make_private_folder(*folder); !made)
        return std::unexpected(
            error_text(made.error(), "the office profile folder " + system::path_to_utf8(*folder) +
                                         " is not a private folder of this user"));
    // Whoever can open the lock file can hold its lock.
    fs::path lock_path = *folder;
    // Appends to the last name without a separator, so "p" gets "p.lock" as its neighbour; the "/"
    // operator would put the file inside the profile.
    lock_path += ".lock";
    auto lock = system::open_private_file(lock_path);
    if (!lock)
        return std::unexpected(error_text(lock.error(), "the office profile lock " +
                                                            system::path_to_utf8(lock_path) +
                                                            " is not a private file of this user"));
    return OfficeProfile{std::move(*folder), std::move(*lock)};
}

std::expected<void, std::string> run_office(const fs::path& office,
                                            const std::vector<std::string>& arguments,
                                            const OfficeProfile& profile,
                                            std::chrono::milliseconds timeout) {
    // One deadline covers both the wait and the run: of a 60 s timeout, 20 s spent waiting leave
    // the office about 40 s.
    const auto deadline = Clock::now() + timeout;
    if (auto held = wait_for_lock(profile.lock, deadline); !held)
        return held;
    // The cast drops fractions, so less than 1 ms left counts as zero and the office is not
    // started.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left <= std::chrono::milliseconds::zero())
        return std::unexpected("timeout");
    auto ran = run_tool(system::path_to_utf8(office), arguments, left);
    // The result is kept first so that the lock is released whether the run succeeded or failed;
    // the descriptor itself stays open in the profile.
    system::release_hold(profile.lock.get());
    return ran;
}

}  // namespace orvanel::atelier
