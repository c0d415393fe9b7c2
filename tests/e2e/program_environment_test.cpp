// The programs the window starts get the user's environment: the window turns an engine feature
// off for itself and its engine's processes, and a browser the desktop starts for a link must
// not paint without it for its whole life.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_pages.h"
#include "support/records.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kEngineVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// The value `lines` ("NAME=value") give `name`, if any.
std::optional<std::string> value_in(const std::vector<std::string>& lines,
                                    const std::string& name) {
    for (const std::string& line : lines) {
        if (line.starts_with(name + "=")) {
            return line.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::vector<std::string> environment_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\0' || c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return lines;
}

// The environments the engine's web processes started with: children of `pid` named after them.
std::vector<std::vector<std::string>> web_process_environments(pid_t pid) {
    std::vector<std::vector<std::string>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto name_end = text.rfind(')');
        if (name_end == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(name_end + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == pid) {
            std::ifstream environ(entry.path() / "environ", std::ios::binary);
            found.push_back(environment_lines(std::string((std::istreambuf_iterator<char>(environ)),
                                                          std::istreambuf_iterator<char>())));
        }
    }
    return found;
}

// A tool of the catalogue (git) that writes down the environment it was started with.
fs::path environment_writing_git(const ScratchDesktop& desktop) {
    const fs::path program = desktop.root() / "bin" / "git";
    const fs::path written = desktop.root() / "git-environment";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n"
                              "test \"$1\" = --version && { echo 'git version 9.9'; exit 0; }\n"
                              "env > '"
                           << written.string() << ".part' && mv '" << written.string() << ".part' '"
                           << written.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return written;
}

TEST(ProgramEnvironment, TheProgramsTheWindowStartsGetTheUsersEnvironment) {
    // The user set nothing, or a value of their own: the programs get just that.
    const std::optional<std::string> cases[] = {std::nullopt, "0"};
    for (const std::optional<std::string>& users : cases) {
        SCOPED_TRACE(users.value_or("(not set)"));
        ::unsetenv(kEngineVariable);
        ScratchDesktop desktop;
        const fs::path written = environment_writing_git(desktop);
        const fs::path work = picked_folder(desktop, "work");
        std::ofstream(work / "note.txt") << "text";
        TestSite site;
        const std::string elsewhere = std::string(kOtherOrigin) + "/elsewhere";
        site.page("/chat",
                  std::string(kCallHelper) + "call('open', 'atelier_open', {request: " +
                      js(to_json_text({{"path", (work / "note.txt").string()}, {"app", "git"}})) +
                      "}).then(() => { location.href = " + js(elsewhere) + "; });");
        std::vector<std::string> extra = {"PATH=" + (desktop.root() / "bin").string() + ":" +
                                          std::getenv("PATH")};
        if (users) {
            extra.push_back(std::string(kEngineVariable) + "=" + *users);
        }
        Program program(desktop, kTestCopy, extra);

        EXPECT_EQ(site.wait_report("open"), Json({{"value", R"({"ok":true})"}}))
            << program.error_output();
        ASSERT_TRUE(wait_until([&] { return fs::exists(written); }));
        const std::vector<std::string> tool = test::read_lines(written);
        EXPECT_EQ(value_in(tool, kEngineVariable), users) << "the tool the site opened";
        EXPECT_EQ(value_in(tool, "HOME"), (desktop.root() / "home").string());

        ASSERT_TRUE(desktop.wait_opened(elsewhere)) << program.error_output();
        const std::vector<std::string> handler = desktop.handler_environment();
        EXPECT_EQ(value_in(handler, kEngineVariable), users) << "the desktop's handler";
        EXPECT_EQ(value_in(handler, "HOME"), (desktop.root() / "home").string());

        // The engine's own processes still run with the feature off, unless the user chose.
        const auto engine = web_process_environments(program.pid());
        ASSERT_FALSE(engine.empty()) << "no web process of the window found";
        for (const std::vector<std::string>& environment : engine) {
            EXPECT_EQ(value_in(environment, kEngineVariable), users.value_or("1"));
        }
    }
}

}  // namespace
}  // namespace orvanel::e2e
