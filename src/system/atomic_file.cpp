// What the atomic writer does the same way on every system.
#include "system/atomic_file.h"

#include "system/atomic_file_steps.h"
#include "system/folder_entry.h"

namespace orvanel::system {

AtomicFile::AtomicFile(Descriptor folder, std::string name, std::string temporary, Descriptor file,
                       std::optional<std::filesystem::perms> mode)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      temporary_(std::move(temporary)),
      file_(std::move(file)),
      mode_(mode) {}

// The name is exchanged for an empty one, as a plain string move does not promise to leave the
// source empty. Otherwise the destructor of the moved-from writer could still hold the name of a
// temporary file that now belongs to this one.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temporary_(std::exchange(other.temporary_, {})),
      file_(std::move(other.file_)),
      mode_(other.mode_) {}

AtomicFile::~AtomicFile() {
    discard();
}

std::expected<void, AtomicWriteFailure> AtomicFile::write(std::string_view bytes) {
    if (const int error = write_all(file_.get(), bytes); error != 0)
        return std::unexpected(AtomicWriteFailure{AtomicWriteFailure::Stage::write, error});
    return {};
}

// A failed copy is reported as the write stage, since the file itself has not been replaced yet.
std::expected<void, AtomicWriteFailure> AtomicFile::copy_from(NativeHandle source) {
    if (auto copied = copy_contents(source, file_.get()); !copied)
        return std::unexpected(
            AtomicWriteFailure{AtomicWriteFailure::Stage::write, copied.error().value()});
    return {};
}

// For "/data/notes.txt" this is "notes.txt.tmp-", without the folder.
std::string atomic_temporary_prefix(const std::filesystem::path& file) {
    return file.filename().string() + ".tmp-";
}

std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              std::filesystem::perms mode) {
    // A bare "notes.txt" has an empty parent path, which hold_folder takes as the current folder.
    auto held = atomic_steps::hold_folder(file.parent_path());
    if (!held)
        return std::unexpected(AtomicWriteFailure{AtomicWriteFailure::Stage::write, held.error()});
    auto writer = AtomicFile::begin(std::move(*held), file.filename().string(), mode);
    if (!writer)
        return std::unexpected(writer.error());
    // Returning here destroys the writer, and its destructor discards the temporary file; a failed
    // commit below ends the same way.
    if (auto written = writer->write(bytes); !written)
        return written;
    return writer->commit();
}

}  // namespace orvanel::system
