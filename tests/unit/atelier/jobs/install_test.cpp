// The install job's refusals before any installer runs (pkexec on Linux, winget on Windows), with
// no installer on the search list.
#include <gtest/gtest.h>

#include <vector>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "support/fixtures.h"

namespace orvanel::atelier {
namespace {

class InstallRefusals : public test::StandInTest {};

TEST_F(InstallRefusals, ErrorWords) {
    struct Case {
        const char* request;
        const char* error;
    };
    std::vector<Case> cases = {
        {"", "no program named"},
        {"not json", "no program named"},
        {R"({"id":7})", "no program named"},
        {R"({"name":"git"})", "no program named"},
        {R"({"id":"nothing"})", "no install for this system"},
        {R"({"id":"GIT"})", "no install for this system"},
        {R"({"id":"msoffice"})", "no install for this system"},  // no run at all
        {R"({"id":"cursor"})", "no install for this system"},
        {R"({"id":"git"})", "installer missing on this computer"},  // none on the search list
    };
    // The catalogue's rows of this system.
#ifdef _WIN32
    cases.push_back({R"({"id":"gimp"})", "no install for this system"});
    cases.push_back({R"({"id":"ocrmypdf"})", "no install for this system"});
    cases.push_back({R"({"id":"node"})", "installer missing on this computer"});
#else
    cases.push_back({R"({"id":"node"})", "no install for this system"});
    cases.push_back({R"({"id":"gimp"})", "installer missing on this computer"});
#endif
    for (const auto& c : cases)
        EXPECT_EQ(run_job("install", c.request, false, nullptr), error_result(c.error))
            << c.request;
}

}  // namespace
}  // namespace orvanel::atelier
