#include "update/install.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "system/atomic_file.h"
#include "system/os_error.h"
#include "system/process.h"
#include "system/sealed_file.h"

namespace orvanel::update {

namespace {

constexpr std::size_t kOutputTail = 600;

// `bytes` (the package, or its signature) in a sealed file (system/sealed_file.h), so the helper
// checks and the package manager reads exactly these bytes however long the password wait takes.
std::expected<system::SealedFile, std::string> sealed_copy(std::string_view bytes,
                                                           std::string_view what) {
    auto file = system::seal_bytes("orvanel-update", bytes);
    if (!file)
        return std::unexpected("cannot store the " + std::string(what) + ": " +
                               system::os_error_text(file.error()));
    return std::move(*file);
}

std::string tail(std::string_view text) {
    constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";
    while (!text.empty() && kAsciiSpace.find(text.back()) != std::string_view::npos)
        text.remove_suffix(1);
    return std::string(text.substr(text.size() > kOutputTail ? text.size() - kOutputTail : 0));
}

// Runs the installing helper the package ships as administrator through pkexec, whose password
// dialog then names the program's own action, "install an update of Orvanel" (the helper asks
// the package manager itself). The helper is handed the signature, never a verdict: anyone can
// start it, so it checks the signature itself. pkexec asks on this process's terminal when no
// desktop agent runs, hence this process's group; no time-out, since a person is answering.
std::expected<void, std::string> install_with_helper(std::string_view package,
                                                     std::string_view signature) {
    const auto file = sealed_copy(package, "package");
    if (!file)
        return std::unexpected(file.error());
    const auto signature_file = sealed_copy(signature, "signature");
    if (!signature_file)
        return std::unexpected(signature_file.error());
    const std::string helper = OV_UPDATE_INSTALLER;
    const std::string shown = "pkexec " + std::filesystem::path(helper).filename().string();
    // The files stay open here until the helper has ended.
    const auto ran = system::run_process(
        "pkexec", {helper, file->name_for_others(), signature_file->name_for_others()},
        {.search_path = true, .group = system::ProcessGroup::shared});
    if (!ran)
        return std::unexpected(shown + " failed: " + ran.error());
    if (ran->exit_code == 0)
        return {};
    std::string message = shown + " failed: exited with code " + std::to_string(ran->exit_code);
    if (const std::string error_output = tail(ran->standard_error); !error_output.empty())
        message += ": " + error_output;
    return std::unexpected(message);
}

// Writes the new AppImage beside the old one and renames it over it, so the file is always
// either the old or the new program, never a part of one.
std::expected<void, std::string> replace_appimage(const std::filesystem::path& target,
                                                  std::string_view package) {
    std::error_code error;
    const std::filesystem::file_status old_file = std::filesystem::status(target, error);
    if (error)
        return std::unexpected("cannot read " + target.string() + ": " +
                               system::os_error_text(error.value()));
    const auto replaced = system::write_file_atomically(target, package, old_file.permissions());
    if (!replaced) {
        const bool writing = replaced.error().stage == system::AtomicWriteFailure::Stage::write;
        return std::unexpected((writing ? "cannot write beside " : "cannot replace ") +
                               target.string() + ": " +
                               system::os_error_text(replaced.error().error));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> install_package(const RunningCopy& copy, std::string_view package,
                                                 std::string_view signature) {
    switch (copy.kind) {
        case PackageKind::deb:
        case PackageKind::rpm:
            return install_with_helper(package, signature);
        case PackageKind::appimage:
            return replace_appimage(copy.program, package);
        case PackageKind::msi:
        case PackageKind::nsis:
        case PackageKind::unknown:
            break;
    }
    return std::unexpected("this copy was not installed from a package, so it cannot be updated");
}

}  // namespace orvanel::update
