// Replacing a file's whole content in one step: a reader sees the old file or the new one, never
// a part of either, and after a crash the file is one or the other.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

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

// Writes `bytes` with exactly `mode` (the umask does not apply) to a new temporary file in
// `file`'s folder, flushes it to disk, renames it over `file` and flushes the folder so the
// rename lasts too. On failure the temporary file is gone and `file` is untouched.
std::expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& file,
                                                              std::string_view bytes,
                                                              std::filesystem::perms mode);

}  // namespace orvanel::system
