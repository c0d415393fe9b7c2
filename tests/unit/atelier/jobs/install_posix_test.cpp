// Installation with a shell-script stand-in "pkexec" that records what it was asked to run; the
// refusals before any installer runs in install_test.cpp.
#include <gtest/gtest.h>
#include <unistd.h>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/atelier_answer.h"
#include "support/fixtures.h"

namespace orvanel::atelier {
namespace {

using test::write_script;

class Install : public test::StandInTest {
  protected:
    // Returns the raw text, because some tests compare the exact bytes and key order, which
    // parsing would lose.
    std::string install(const std::string& request) {
        return run_job("install", request, false, nullptr);
    }
};

TEST_F(Install, RunsTheCataloguesCommandLine) {
    // The script joins its arguments with spaces and echo ends the line, hence the newline in the
    // expected file text. What it prints itself comes back in output without that newline.
    write_script(temp / "bin/pkexec",
                 "echo \"$*\" > " + (temp / "args").string() + "; echo installed");
    const Json result = Json::parse(install(R"({"id":"pandoc"})"));
    EXPECT_EQ(test::read_file(temp / "args"), "apt-get install -y pandoc\n");
    EXPECT_EQ(result["code"], 0);
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["output"], "installed");
    EXPECT_TRUE(result["duration_ms"].is_number_unsigned());
    EXPECT_EQ(result.size(), 4U);
}

// pkexec may ask for the password on this process's terminal, which only the terminal's
// foreground group may use: the installer stays in this process's group.
TEST_F(Install, TheInstallerRunsInThisProcesssGroup) {
    // The fifth field of the stat file is the process group, and $$ is the script's own process
    // id. Splitting at spaces works because the process name in the second field, pkexec, contains
    // none.
    write_script(temp / "bin/pkexec", "/usr/bin/cut -d' ' -f5 /proc/$$/stat");
    EXPECT_EQ(Json::parse(install(R"({"id":"git"})"))["output"], std::to_string(::getpgrp()));
}

TEST_F(Install, FailedInstallerIsNotAFailureObject) {
    write_script(temp / "bin/pkexec", "echo 'E: unable to locate package'; exit 1");
    // Checked on the raw text, as the nine characters show that code comes first; an error object
    // would begin with error instead.
    EXPECT_EQ(install(R"({"id":"git"})").substr(0, 9), R"({"code":1)");
    const Json result = Json::parse(install(R"({"id":"git"})"));
    EXPECT_EQ(result["ok"], false);
    EXPECT_EQ(result["output"], "E: unable to locate package");
    EXPECT_FALSE(result.contains("error"));
}

TEST_F(Install, OutputIsTheTailOfStandardError) {
    // Standard error gets 5000 characters, of which the last 2000 are kept. The noise on standard
    // output is left out because standard error has text; with that stream empty, as in the first
    // test, standard output is reported.
    write_script(temp / "bin/pkexec",
                 "echo noise; /usr/bin/head -c 5000 /dev/zero | /usr/bin/tr '\\0' x >&2; exit 100");
    const Json result = Json::parse(install(R"({"id":"gimp"})"));
    EXPECT_EQ(result["code"], 100);
    EXPECT_EQ(result["output"], std::string(2000, 'x'));
}

TEST_F(Install, DurationCoversTheInstallersRun) {
    // The script sleeps 300 ms. Only a lower bound is checked, since a busy machine may take
    // longer.
    write_script(temp / "bin/pkexec", "/bin/sleep 0.3");
    EXPECT_GE(Json::parse(install(R"({"id":"git"})"))["duration_ms"].get<std::uint64_t>(), 300U);
}

TEST_F(Install, InstallerThatCannotStartGivesTheSystemsMessage) {
    // The file exists without the execute permission, so the lookup accepts it and the start
    // fails. The answer is then an error object with no exit code, and differs from the one for a
    // missing installer.
    test::write_file(temp / "bin/pkexec", "not executable");
    EXPECT_EQ(install(R"({"id":"git"})"), error_result("Permission denied"));
}

TEST_F(Install, RelayedInstallIsRefusedAndRunsNothing) {
    // The script leaves a marker file, so its absence afterwards shows that the refusal came
    // before any start.
    write_script(temp / "bin/pkexec", "touch " + (temp / "ran").string());
    EXPECT_EQ(orvanel::test::atelier_answer("atelier_relay",
                                            R"({"kind":"install","args":{"id":"git"}})", nullptr),
              R"({"error":"confirm on the computer","ok":false})");
    EXPECT_FALSE(std::filesystem::exists(temp / "ran"));
}

}  // namespace
}  // namespace orvanel::atelier

#include "atelier/jobs/install.h"

namespace orvanel::atelier {
namespace {

// Calls install_candidate with handmade catalogue rows, which the install request cannot supply
// because it names a program only by id. The unnamed namespace is the same one as above, so the
// fixture is still visible here.
TEST_F(Install, OnlyPackageManagersMayBeStarted) {
    write_script(temp / "bin/sh", "touch " + (temp / "ran").string());
    EXPECT_EQ(install_candidate(Json::parse(R"({"run":{"linux":["sh","-c","true"]}})")),
              error_result("not an installer"));
    // The program name is compared as written: a full path is refused even though it ends in
    // pkexec.
    EXPECT_EQ(install_candidate(Json::parse(R"({"run":{"linux":["/usr/bin/pkexec","x"]}})")),
              error_result("not an installer"));
    EXPECT_FALSE(std::filesystem::exists(temp / "ran"));
}

}  // namespace
}  // namespace orvanel::atelier
