// The open job's refusals, each with its words, before any program is looked for or started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/fixtures.h"

namespace orvanel::atelier {
namespace {

namespace fs = std::filesystem;
using test::write_file;

std::string open_request(const fs::path& path, const Json& app = nullptr) {
    Json request = Json::object();
    request["path"] = path.string();
    if (!app.is_null())
        request["app"] = app;
    return to_json_text(request);
}

// Installs no programs at all, so even an app the catalogue knows is not found. Only "picked" is
// in the scope.
class OpenRefusals : public test::StandInTest {
  protected:
    void SetUp() override {
        write_file(root / "picked/notes.md", "x");
        write_file(root / "elsewhere/secret.md", "x");
        ASSERT_TRUE(scope.add_pick(root / "picked", scope::PickKind::folder_recursive));
    }
    std::string open(const std::string& request) {
        return run_job("open", request, false, scope.folder_check());
    }

    scope::FolderScope scope;
};

TEST_F(OpenRefusals, EachFailureHasItsWords) {
    const struct {
        std::string request;
        const char* answer;
    } cases[] = {
        {open_request(root / "picked/notes.md", "photoshop"), "program not found"},
        {open_request(root / "picked/notes.md", "msoffice"), "program not found"},
        {open_request(root / "picked/notes.md", "no-such-tool"), "program not found"},
        {open_request(root / "picked/notes.md", "vscode"), "program not found"},  // none on PATH
        {open_request(root / "picked/notes.md", "VSCODE"), "program not found"},
        {open_request(root / "picked/missing.md", "vscode"), "no such file"},
        {open_request(root / "elsewhere/missing.md"), "no such file"},
        {open_request(root / "elsewhere/secret.md"), "outside the folders you opened"},
        {open_request(root / "picked/../elsewhere/secret.md"), "outside the folders you opened"},
        {open_request(root / "elsewhere/secret.md", "photoshop"), "outside the folders you opened"},
        {R"({"path":7})", "no such file"},
        {R"({"app":"vscode"})", "no such file"},
        {"", "no such file"},
        {"not json", "no such file"},
    };
    // Goes on after a failed row and prints its request, so one run shows every wrong answer.
    for (const auto& c : cases)
        EXPECT_EQ(open(c.request), error_result(c.answer)) << c.request;
}

}  // namespace
}  // namespace orvanel::atelier
