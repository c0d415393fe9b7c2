// The update thread of a running copy: started by the setup, first check after 20 seconds.
#include <gtest/gtest.h>

#include "harness.h"

namespace orvanel::e2e {
namespace {

// The test copies show an http origin, so every check is refused before anything is fetched.
TEST(Updates, TheFirstCheckComesAfterTwentySecondsAndRefusesAnHttpEndpoint) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report('chat', true);");
    const auto started = Clock::now();
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    const auto has_line = [&] {
        return program.error_output().find("update check: ") != std::string::npos;
    };
    ASSERT_TRUE(wait_until(has_line, 40s)) << program.error_output();
    EXPECT_GE(Clock::now() - started, 20s);

    const std::string errors = program.error_output();
    const std::string line = errors.substr(errors.find("update check: "));
    const std::string endpoint = std::string(kSiteOrigin) + "/app/";
    EXPECT_TRUE(line.starts_with("update check: refused the update endpoint " + endpoint)) << line;
    // The address as a check of this copy (built from source: no package kind) would ask it.
    EXPECT_TRUE(
        line.ends_with("/update/linux/x86_64//0.3.3"
                       ": only https is allowed\n"))
        << line;
    EXPECT_EQ(line.find("%7B"), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    for (const SiteRequest& request : site.requests()) {
        EXPECT_FALSE(request.path.starts_with("/app/")) << request.path;
    }
}

}  // namespace
}  // namespace orvanel::e2e
