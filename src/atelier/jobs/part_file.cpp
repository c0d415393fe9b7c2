/*
 * Stores a download piece by piece under a temporary name, then either renames it within the same
 * folder or removes it. An object comes from create, takes any number of write calls and is
 * finished by move_to, whether that succeeds or fails. folder_ doubles as the state: while it is
 * valid the temporary entry is still to be removed, and resetting it leaves the destructor nothing
 * to do.
 */
#include "atelier/jobs/part_file.h"

#include <chrono>
#include <utility>

#include "system/beneath.h"
#include "system/folder_entry.h"
#include "system/os_error.h"

namespace orvanel::atelier {
namespace {

std::string part_name() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return ".orvanel-" + std::to_string(nanoseconds < 0 ? 0 : nanoseconds) + ".part";
}

}  // namespace

std::expected<PartFile, std::string> PartFile::create(const system::Descriptor& folder) {
    auto held = system::duplicate(folder.get());
    if (!held)
        return std::unexpected(system::os_error_text(held.error()));
    std::string name = part_name();
    auto file = system::open_beneath(held->get(), name, system::OpenIntent::write_new);
    if (!file)
        return std::unexpected(system::os_error_text(file.error()));
    return PartFile(std::move(*held), std::move(name), std::move(*file));
}

PartFile::PartFile(system::Descriptor folder, std::string name, system::Descriptor file)
    : folder_(std::move(folder)), name_(std::move(name)), file_(std::move(file)) {}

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
    // Closing comes before the rename because a write error may show up only here, and such a file
    // must not get its final name. The error is read before discard, whose own system calls could
    // overwrite it.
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
    return {};
}

void PartFile::discard() noexcept {
    // The file is closed first, since an open file cannot be removed on every system. Resetting
    // folder_ at the end makes a second call harmless, as when the destructor follows a failed
    // move_to.
    file_.reset();
    if (folder_.valid())
        (void)system::remove_entry(folder_.get(), name_);
    folder_.reset();
}

}  // namespace orvanel::atelier
