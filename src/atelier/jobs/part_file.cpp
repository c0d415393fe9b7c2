#include "atelier/jobs/part_file.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "system/beneath.h"
#include "system/file_hold.h"
#include "system/folder_entry.h"
#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

constexpr std::string_view kPartPrefix = ".orvanel-";
constexpr std::string_view kPartSuffix = ".part";

std::string part_name() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return std::string(kPartPrefix) + std::to_string(nanoseconds < 0 ? 0 : nanoseconds) +
           std::string(kPartSuffix);
}

// A sweep of another download may open a new part file in the moment between its creation and
// its hold, find it unheld and remove it. The new file then is no longer named (or the sweep
// still holds it), and the download starts again under a new name.
constexpr int kCreateAttempts = 4;

// Whether the part file open as `file` now belongs to this download alone.
std::expected<bool, std::error_code> held_and_named(const system::Descriptor& file) {
    auto held = system::try_hold(file.get());
    if (!held || !*held)
        return held;
    return system::still_named(file.get());
}

// Removes the part file `name` when nobody holds it, holding it meanwhile so that no download
// can take it up in between.
void remove_if_left(const system::Descriptor& folder, const std::string& name) {
    auto file = system::open_contents_beneath(folder.get(), name, system::ContentsIntent::read);
    if (!file)
        return;  // a link, a pipe or a folder under that name is nobody's part file
    auto left = held_and_named(*file);
    if (left && *left)
        (void)system::remove_entry(folder.get(), name);
}

}  // namespace

std::expected<PartFile, std::string> PartFile::create(const system::Descriptor& folder) {
    auto held = system::duplicate(folder.get());
    if (!held)
        return std::unexpected(system::os_error_text(held.error()));
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        std::string name = part_name();
        auto file = system::open_beneath(held->get(), name, system::OpenIntent::write_new);
        if (!file)
            return std::unexpected(system::os_error_text(file.error()));
        auto hold = system::duplicate(file->get());
        if (!hold) {
            (void)system::remove_entry(held->get(), name);
            return std::unexpected(system::os_error_text(hold.error()));
        }
        auto ours = held_and_named(*hold);
        if (!ours) {
            (void)system::remove_entry(held->get(), name);
            return std::unexpected(system::os_error_text(ours.error()));
        }
        if (*ours)
            return PartFile(std::move(*held), std::move(name), std::move(*file), std::move(*hold));
    }
    return std::unexpected(
        system::os_error_text(std::make_error_code(std::errc::resource_unavailable_try_again)));
}

PartFile::PartFile(system::Descriptor folder, std::string name, system::Descriptor file,
                   system::Descriptor hold)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      file_(std::move(file)),
      hold_(std::move(hold)) {}

PartFile::~PartFile() {
    discard();
}

std::expected<void, std::string> PartFile::write(std::string_view piece) {
    if (const int error = system::write_all(file_.get(), piece); error != 0)
        return std::unexpected(system::os_error_text(error));
    size_ += piece.size();
    return {};
}

std::expected<void, std::string> PartFile::move_to(const std::string& name) {
    if (file_.close() != 0) {
        const auto error = system::last_os_error();
        discard();
        return std::unexpected(system::os_error_text(error));
    }
    if (!system::move_without_replacing(folder_.get(), name_, folder_.get(), name)) {
        discard();
        return std::unexpected("could not name the file");
    }
    folder_.reset();  // moved: nothing left to remove
    hold_.reset();
    return {};
}

// Removed while still held, so that no sweep takes the file meanwhile.
void PartFile::discard() noexcept {
    file_.reset();
    if (folder_.valid())
        (void)system::remove_entry(folder_.get(), name_);
    hold_.reset();
    folder_.reset();
}

bool is_part_file_name(std::string_view name) {
    if (!name.starts_with(kPartPrefix) || !name.ends_with(kPartSuffix))
        return false;
    const std::string_view digits =
        name.substr(kPartPrefix.size(), name.size() - kPartPrefix.size() - kPartSuffix.size());
    return !digits.empty() &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void remove_left_part_files(const system::Descriptor& folder) {
    const auto names = system::folder_names(folder.get());
    if (!names)
        return;
    for (const std::string& name : *names)
        if (is_part_file_name(name))
            remove_if_left(folder, name);
}

}  // namespace orvanel::atelier
