// What the atomic writer does the same way on every system.
#include "system/atomic_file.h"

#include "system/folder_entry.h"

namespace orvanel::system {

AtomicFile::AtomicFile(Descriptor folder, std::string name, std::string temporary, Descriptor file,
                       std::optional<std::filesystem::perms> mode)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      mode_(mode) {}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)),
      mode_(other.mode_) {}

AtomicFile::~AtomicFile() {
    discard();
}

std::expected<void, AtomicWriteFailure> AtomicFile::copy_from(NativeHandle source) {
    if (auto copied = copy_contents(source, file_.get()); !copied)
        return std::unexpected(
            AtomicWriteFailure{AtomicWriteFailure::Stage::write, copied.error().value()});
    return {};
}

std::string atomic_temporary_prefix(const std::filesystem::path& file) {
    return file.filename().string() + ".tmp-";
}

}  // namespace orvanel::system
