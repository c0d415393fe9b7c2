/*
 * Makes a new temporary folder under a random name and returns it with a handle on it, and
 * supplies the error that stands for "not private". Each try picks a name, makes the folder, then
 * holds it. Only a taken name leads to another try; any other failure ends the call with its
 * error.
 */
#include "system/private_files.h"

#include <random>

#include "system/private_files_steps.h"

namespace orvanel::system {
namespace {

class NotPrivateCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "private files"; }
    std::string message(int) const override { return "not private to this user"; }
};

constexpr int kNameAttempts = 100;
constexpr int kRandomLetters = 6;

}  // namespace

std::error_code not_private() {
    // Static because an error_code keeps only a pointer to its category, and categories compare
    // equal by address.
    static const NotPrivateCategory category;
    // The value must not be 0, which would test as no error.
    return {1, category};
}

// A name that is taken is never reused: someone else may have made that folder, to be handed
// what this program puts there.
std::expected<TemporaryFolder, std::error_code> make_temporary_folder(std::string_view prefix) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected(error);
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string name(prefix);
        for (int i = 0; i < kRandomLetters; ++i)
            name.push_back(kLetters[pick(random)]);
        // Going through u8string makes the path read the prefix as UTF-8 on every system.
        const std::filesystem::path path =
            temporary / std::filesystem::path(std::u8string(name.begin(), name.end()));
        const auto made = temporary_folder::make(path);
        if (!made)
            return std::unexpected(made.error());
        if (!*made)
            continue;
        auto folder = temporary_folder::hold(path);
        if (!folder) {
            // Nobody receives the path after this failure, so the folder would otherwise stay
            // behind.
            temporary_folder::remove(path);
            return std::unexpected(folder.error());
        }
        return TemporaryFolder{path, std::move(*folder)};
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace orvanel::system
