// Replacing a file's whole content in one step: a reader sees the old file or the new one, never
// a part of either, and after a crash the file is one or the other.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace orvanel::system {

struct AtomicWriteFailure {
    enum class Stage {
        write,    // creating, filling or flushing the temporary file
        replace,  // renaming it over the file
    };
    Stage stage = Stage::write;
    int error = 0;  // the system's error code (os_error.h gives its text)
};

// The start of the temporary files' names beside `file` (its name and ".tmp-"), so that a
// caller can clear what a run stopped mid-write left behind.
std::string atomic_temporary_prefix(const std::filesystem::path& file);

// A file's new content written piece by piece into a new temporary file beside it, through the
// held folder only, and put in the file's place by commit() once it is whole. Until then the
// file stays exactly as it was; a writer dropped uncommitted, or whose commit failed, removes
// its temporary file.
class AtomicFile {
  public:
    // Starts the new content of the entry `name` (one plain name) of the folder held as
    // `folder`. With a `mode` the file gets exactly that mode (the umask does not apply);
    // without one it keeps the mode the file has, and a new file gets the default permissions.
    static std::expected<AtomicFile, AtomicWriteFailure> begin(
        Descriptor folder, std::string name,
        std::optional<std::filesystem::perms> mode = std::nullopt);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&&) = delete;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Adds `bytes` to the new content.
    std::expected<void, AtomicWriteFailure> write(std::string_view bytes);
    // Adds what is left to read of the open file `source` to the new content (an append copies
    // the old content first).
    std::expected<void, AtomicWriteFailure> copy_from(NativeHandle source);
    // Flushes the new content to disk, renames it over the file and flushes the folder so the
    // rename lasts too. Called once.
    std::expected<void, AtomicWriteFailure> commit();

  private:
    AtomicFile(Descriptor folder, std::string name, std::string temporary, Descriptor file,
               std::optional<std::filesystem::perms> mode);
    void discard();

    Descriptor folder_;
    std::string name_;
    std::string temporary_;  // its name in the folder; empty while it has none, or no more
    Descriptor file_;
    std::optional<std::filesystem::perms> mode_;  // given at commit, when set
};

// Writes `bytes` with exactly `mode` (the umask does not apply) to a new temporary file in
// `file`'s folder, flushes it to disk, renames it over `file` and flushes the folder so the
// rename lasts too. On failure the temporary file is gone and `file` is untouched.
std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              std::filesystem::perms mode);

}  // namespace orvanel::system
