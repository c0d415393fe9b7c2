// The update thread of a running copy, as the setup starts it.
#include <gtest/gtest.h>

#include "harness.h"

namespace orvanel::e2e {
namespace {

// The test copies are built from source (no package kind): nothing could replace them, so they
// say so once, in plain words, while the window is set up, and never ask the site.
TEST(Updates, ACopyBuiltFromSourceSaysOnceThatItDoesNotUpdateItselfAndAsksNothing) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report('chat', true);");
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();

    // Written during the setup, before the start page handed over to the site.
    const std::string errors = program.error_output();
    const std::string line =
        "update check: this copy was built from source and does not update itself\n";
    EXPECT_NE(errors.find(line), std::string::npos) << errors;
    std::size_t lines = 0;
    for (std::size_t at = errors.find("update check: "); at != std::string::npos;
         at = errors.find("update check: ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << errors;
    // No address of a check is named, let alone one with an empty segment.
    EXPECT_EQ(errors.find("/app/"), std::string::npos) << errors;
    for (const SiteRequest& request : site.requests()) {
        EXPECT_FALSE(request.path.starts_with("/app/")) << request.path;
    }
}

}  // namespace
}  // namespace orvanel::e2e
