// Bytes in a file that nobody can change, reached by another process by name: how the update
// hands a verified package and its signature to the installing helper, which runs as another
// user. POSIX (Linux) only; Windows pins a file on disk instead (pinned_file.h).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace orvanel::system {

// A sealed memory file: once made, nobody (this process included) can change, grow or shrink
// its bytes, and no name in a folder leads to it, so whoever opens it reads exactly the bytes
// it was made with however long it waits. It lives while this owner holds it open.
class SealedFile {
  public:
    // The name under which another process opens it while this one holds it:
    // /proc/<pid>/fd/<n>.
    std::string name_for_others() const;

  private:
    explicit SealedFile(Descriptor file) : file_(std::move(file)) {}
    friend std::expected<SealedFile, int> seal_bytes(std::string_view name, std::string_view bytes);

    Descriptor file_;
};

// `bytes` in a new sealed file called `name` (what the system shows of it; no folder holds it),
// or the system's error (errno) of the step that failed.
std::expected<SealedFile, int> seal_bytes(std::string_view name, std::string_view bytes);

}  // namespace orvanel::system
