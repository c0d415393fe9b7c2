#include "atelier/jobs/work_folder.h"

#include <system_error>

#include "system/beneath.h"
#include "system/folder_entry.h"
#include "system/os_error.h"
#include "system/private_files.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kWorkFolderPrefix = "orvanel-convert-";

std::expected<void, std::string> failure(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory)
        return std::unexpected("no output written");
    if (error == std::errc::file_exists)
        return std::unexpected("output exists");
    return std::unexpected(system::os_error_text(error));
}

}  // namespace

std::expected<WorkFolder, std::string> WorkFolder::make() {
    auto made = system::make_temporary_folder(kWorkFolderPrefix);
    if (!made)
        return std::unexpected(system::os_error_text(made.error()));
    return WorkFolder(std::move(made->path), std::move(made->folder));
}

WorkFolder::WorkFolder(fs::path path, system::Descriptor folder)
    : path_(std::move(path)), folder_(std::move(folder)) {}

WorkFolder::~WorkFolder() {
    if (!folder_.valid())
        return;       // moved from
    folder_.reset();  // a folder still held open may not go away on every system
    // With an error code, remove_all reports a failed removal there instead of throwing out of the
    // destructor; what could not be removed stays behind.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::expected<void, std::string> WorkFolder::move_to(const std::string& name,
                                                     const scope::ScopedEntry& output) const {
    const auto target = output.folder.get();
    const auto moved = system::move_without_replacing(folder_.get(), name, target, output.name);
    if (moved)
        return {};
    if (moved.error() != std::errc::cross_device_link)
        return failure(moved.error());
    const auto from = system::open_beneath(folder_.get(), name, system::OpenIntent::read);
    if (!from)
        return failure(from.error());
    auto to = system::open_beneath(target, output.name, system::OpenIntent::write_new);
    if (!to)
        return failure(to.error());
    auto copied = system::copy_contents(from->get(), to->get());
    if (to->close() != 0 && copied)
        copied = std::unexpected(system::last_os_error());
    if (!copied) {
        (void)system::remove_entry(target, output.name);
        return std::unexpected(system::os_error_text(copied.error()));
    }
    return {};
}

}  // namespace orvanel::atelier
