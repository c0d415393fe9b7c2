// Shared pieces of the package tests: running the packaging tools, the packages under test, and
// the machine's package database, which the install and update tests change.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/temp_dir.h"

namespace orvanel::package_test {

// The version of this tree (the project line of CMakeLists.txt).
inline constexpr const char* kVersion = OV_PROJECT_VERSION;

// Runs `command` through the shell and waits for it. Its standard error joins its standard
// output in `output`, so the tools' findings read in the order they wrote them.
inline test::ProgramRun run(const std::string& command) {
    return test::run_shell("exec 2>&1; " + command);
}

// `text` quoted for the shell.
std::string quoted(const std::string& text);

// The files of every test (tests/support).
using test::read_file;
using test::write_file;

// The lines of `text`, without empty ones.
std::vector<std::string> lines_of(const std::string& text);

// The packages scripts/package made for this version (the fixture package_build).
std::filesystem::path deb_package();
std::filesystem::path rpm_package();

// The installed version of the package "orvanel", or nullopt when it is not installed.
std::optional<std::string> installed_version();

// For the life of a test that installs the package: the machine must not have another copy of
// it (installing over it would lose that copy), and when the test ends the package is purged,
// whatever the test did.
class InstallsPackage {
  public:
    InstallsPackage();
    ~InstallsPackage();
    InstallsPackage(const InstallsPackage&) = delete;
    InstallsPackage& operator=(const InstallsPackage&) = delete;
    // Empty when the machine was ready; otherwise why the test cannot run.
    const std::string& refusal() const { return refusal_; }
    // Empty when this process may install packages; otherwise why the test is skipped.
    const std::string& lacking() const { return lacking_; }

  private:
    std::string refusal_;
    std::string lacking_;
};

// X errors no longer end the process (Xlib's default): for tests that look at windows which may
// go away meanwhile.
void ignore_x_errors();

// The running processes whose program is `program`.
std::vector<int> processes_of(const std::filesystem::path& program);

}  // namespace orvanel::package_test
