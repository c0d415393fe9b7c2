// The temporary file a download streams into: created beside its final place, removed unless
// it is moved there. It is reached only through a descriptor of its folder, so a folder swapped
// for a link meanwhile cannot move the file, or its final name, anywhere else. A running download
// holds its part file (system/file_hold.h) until the file is moved or removed, which tells it
// from one a crash or a power loss left behind.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "system/descriptor.h"

namespace orvanel::atelier {

class PartFile {
  public:
    // Creates ".orvanel-<nanoseconds since 1970>.part" in the folder open as `folder` (which the
    // part file keeps a descriptor of) and holds it, failing with the system's message when it
    // cannot, also when a file of that name exists.
    static std::expected<PartFile, std::string> create(const system::Descriptor& folder);

    PartFile(PartFile&& other) noexcept = default;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    // Writes the whole piece; fails with the system's message.
    std::expected<void, std::string> write(std::string_view piece);

    // Closes the file and gives it the name `name` in its folder without ever replacing what
    // is there; fails with "could not name the file" (the file is then gone) or the system's
    // message.
    std::expected<void, std::string> move_to(const std::string& name);

    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }

  private:
    PartFile(system::Descriptor folder, std::string name, system::Descriptor file,
             system::Descriptor hold);
    void discard() noexcept;

    system::Descriptor folder_;
    std::string name_;
    system::Descriptor file_;
    // A second handle of the file that keeps the hold while `file_` is closed (its write errors
    // show there) and the file is moved: until then a sweep must not take it for a leftover.
    system::Descriptor hold_;
    std::uint64_t size_ = 0;
};

// Whether `name` is a part file's name: ".orvanel-" digits ".part".
bool is_part_file_name(std::string_view name);

// Removes the part files in the folder open as `folder` that no running download holds, in this
// process or another: those a crash or a power loss left. Failures leave the file in place.
void remove_left_part_files(const system::Descriptor& folder);

}  // namespace orvanel::atelier
