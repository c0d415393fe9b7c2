// The temporary file a download streams into: created beside its final place, removed unless
// it is moved there.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvanel::atelier {

class PartFile {
  public:
    // Creates ".orvanel-<nanoseconds since 1970>.part" in `folder`, failing with the system's
    // message when it cannot, also when a file of that name exists.
    static std::expected<PartFile, std::string> create(const std::filesystem::path& folder);

    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&&) = delete;
    ~PartFile();

    // Writes the whole piece; fails with the system's message.
    std::expected<void, std::string> write(std::string_view piece);

    // Closes the file and gives it the name `target` without ever replacing what is there;
    // fails with "could not name the file" (the file is then gone) or the system's message.
    std::expected<void, std::string> move_to(const std::filesystem::path& target);

    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const { return size_; }

  private:
    PartFile(std::filesystem::path path, int descriptor);
    void discard() noexcept;

    std::filesystem::path path_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
    bool present_ = true;  // the file exists under path_ and is ours to remove
};

}  // namespace orvanel::atelier
