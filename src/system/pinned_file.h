// A file that holds given bytes and that nobody can change while it is held: what a Windows
// installer is started on after its bytes were verified.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvanel::system {

class PinnedFile {
  public:
    PinnedFile(PinnedFile&& other) noexcept;
    PinnedFile& operator=(PinnedFile&&) = delete;
    ~PinnedFile();

    const std::filesystem::path& path() const { return path_; }
    // Keeps the file held until this process ends (the program ends right after it started
    // the installer on it).
    void hold_until_exit();

  private:
    PinnedFile(std::filesystem::path path, void* handle)
        : path_(std::move(path)), handle_(handle) {}
    friend std::expected<PinnedFile, std::string> pin_file(std::string_view name,
                                                           std::string_view bytes);

    std::filesystem::path path_;
    void* handle_;
};

// Writes `bytes` to a new file called `name` in a new folder of its own below the user's
// temporary folder, and holds it open so that it can be read but not written, replaced or
// deleted. What it holds is read back and compared, so the file is `bytes` exactly.
std::expected<PinnedFile, std::string> pin_file(std::string_view name, std::string_view bytes);

}  // namespace orvanel::system
