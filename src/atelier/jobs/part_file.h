// The temporary file a download streams into: created beside its final place, removed unless
// it is moved there. It is reached only through a descriptor of its folder, so a folder swapped
// for a link meanwhile cannot move the file, or its final name, anywhere else.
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
    // part file keeps a descriptor of), failing with the system's message when it cannot, also
    // when a file of that name exists.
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
    PartFile(system::Descriptor folder, std::string name, system::Descriptor file);
    void discard() noexcept;

    system::Descriptor folder_;
    std::string name_;
    system::Descriptor file_;
    std::uint64_t size_ = 0;
};

}  // namespace orvanel::atelier
