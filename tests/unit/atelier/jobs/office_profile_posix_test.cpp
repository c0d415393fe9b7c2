#include "atelier/jobs/office_profile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "atelier/atelier.h"
#include "support/fixtures.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::ScopedEnv;
using test::write_script;

class OfficeRun : public test::TempFolderTest {
  protected:
    void SetUp() override {
        fs::create_directories(temp / "run");
        ::chmod((temp / "run").c_str(), 0700);
        auto opened = private_office_profile();
        ASSERT_TRUE(opened) << opened.error();
        profile = std::move(*opened);
        // Writes "ran" into a record, then waits while a file "hold" exists.
        office = write_script(temp / "office", "echo ran > '" + (temp / "ran").string() + "'\n" +
                                                   "while [ -e '" + (temp / "hold").string() +
                                                   "' ]; do sleep 0.01; done");
    }

    ScopedEnv runtime{"XDG_RUNTIME_DIR", (temp / "run").string()};
    OfficeProfile profile;
    fs::path office;
};

TEST_F(OfficeRun, RunsWhenNoOtherRunHoldsTheProfile) {
    EXPECT_EQ(profile.folder, temp / "run/orvanel-atelier-office");
    EXPECT_TRUE(run_office(office, {}, profile, 60s));
    EXPECT_TRUE(fs::exists(temp / "ran"));
}

// A program that keeps its data apart has a profile and a lock of its own, so its runs neither
// wait for the product's nor use its settings.
TEST_F(OfficeRun, AProgramThatNamesItsOwnProfileSharesNothingWithTheProducts) {
    ASSERT_EQ(::flock(profile.lock.get(), LOCK_EX | LOCK_NB), 0);
    use_office_profile("orvanel-atelier-office.development");
    auto own = private_office_profile();
    use_office_profile(std::string(kOfficeProfileName));
    ASSERT_TRUE(own) << own.error();
    EXPECT_EQ(own->folder, temp / "run/orvanel-atelier-office.development");
    EXPECT_TRUE(run_office(office, {}, *own, 60s)) << "waited for the product's run";
    EXPECT_EQ(private_office_profile()->folder, profile.folder);
}

TEST_F(OfficeRun, WaitsForAnotherRunNoLongerThanTheTimeout) {
    // Another process's run holds the profile: a lock taken through another open of the file.
    auto other = private_office_profile();
    ASSERT_TRUE(other);
    ASSERT_EQ(::flock(other->lock.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(run_office(office, {}, profile, 300ms), std::unexpected(std::string("timeout")));
    EXPECT_FALSE(fs::exists(temp / "ran")) << "the office started on a profile in use";

    // A waiting run starts as soon as the other one ends.
    auto waiting =
        std::async(std::launch::async, [&] { return run_office(office, {}, profile, 60s); });
    other->lock.reset();
    EXPECT_TRUE(waiting.get());
    EXPECT_TRUE(fs::exists(temp / "ran"));
}

TEST_F(OfficeRun, AnOfficeThatOutlastsWhatIsLeftIsStopped) {
    test::write_file(temp / "hold", "");
    EXPECT_EQ(run_office(office, {}, profile, 300ms), std::unexpected(std::string("timeout")));
    EXPECT_TRUE(fs::exists(temp / "ran"));
    // The profile is free again for the next run.
    fs::remove(temp / "hold");
    EXPECT_TRUE(run_office(office, {}, profile, 60s));
}

}  // namespace
}  // namespace orvanel::atelier
