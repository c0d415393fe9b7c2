// orvanel-atelier.exe under Windows, end to end: each command run as its own process, with
// stand-in tools (one small program copied under each tool's name) on a ';' PATH.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "system/process.h"

namespace orvanel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const fs::path kProgram = OV_ATELIER_PROGRAM;
const fs::path kStandIn = OV_STAND_IN_TOOL;

// The arguments of each run of the stand-in `tool`, in order.
std::vector<std::vector<std::string>> calls_of(const fs::path& tool) {
    fs::path record = tool;
    record += ".calls";
    std::vector<std::vector<std::string>> calls(1);
    const std::string text = read_file(record);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            calls.emplace_back();
        else
            calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
}

class Terminal : public ::testing::Test {
  protected:
    test::TempDir temp;
    const fs::path root = fs::canonical(temp.path());
    // The second folder holds a ';' in its name, so it is written between quotes.
    test::ScopedEnv path{"PATH", (root / "empty").string() + ";\"" + (root / "to;ols").string() +
                                     "\";C:\\windows\\system32;C:\\windows"};

    fs::path stand_in(const std::string& name) {
        fs::create_directories(root / "to;ols");
        fs::copy_file(kStandIn, root / "to;ols" / name);
        return root / "to;ols" / name;
    }

    Json run(const std::vector<std::string>& arguments) {
        const auto output = system::run_process(kProgram.string(), arguments,
                                                {.timeout = std::chrono::seconds(120)});
        EXPECT_TRUE(output) << (output ? "" : output.error());
        if (!output)
            return nullptr;
        EXPECT_EQ(output->exit_code, 0) << output->standard_error;
        return parse_or_null(output->standard_output);
    }
};

TEST_F(Terminal, DetectSearchesTheSemicolonPathExactlyAsWritten) {
    const fs::path git = stand_in("git.exe");
    stand_in("pandoc.exe");  // the catalogue's "pandoc" is looked for without an extension
    const Json answer = run({"atelier_detect", R"({"ids":["git","pandoc"]})"});
    ASSERT_EQ(answer["tools"].size(), 2U) << answer;
    const auto report = [&](const std::string& id) {
        for (const Json& tool : answer["tools"])
            if (tool["id"] == id)
                return tool;
        return Json();
    };
    EXPECT_EQ(
        report("git"),
        (Json{{"found", true}, {"id", "git"}, {"path", git.string()}, {"version", "git.exe 1.0"}}));
    EXPECT_EQ(report("pandoc")["found"], false);
    EXPECT_THAT(calls_of(git), ElementsAre(ElementsAre("--version")));
}

TEST_F(Terminal, InstallRunsWingetsArgumentList) {
    const fs::path winget = stand_in("winget");
    const Json installed = run({"atelier_install", R"({"id":"git"})"});
    EXPECT_EQ(installed["ok"], true) << installed;
    EXPECT_EQ(installed["code"], 0) << installed;
    EXPECT_THAT(calls_of(winget), ElementsAre(ElementsAre("install", "--id", "Git.Git", "-e",
                                                          "--accept-package-agreements",
                                                          "--accept-source-agreements")));
    for (const char* none : {R"({"id":"gimp"})", R"({"id":"ocrmypdf"})"})
        EXPECT_EQ(run({"atelier_install", none})["error"], "no install for this system") << none;
    EXPECT_EQ(calls_of(winget).size(), 1U);
}

// code.cmd runs through cmd.exe, whose own syntax must not touch a file name's characters.
TEST_F(Terminal, OpenStartsCodeCmdWithTheFileUntouched) {
    const fs::path tool = stand_in("code-stand-in.exe");
    write_file(root / "to;ols/code.cmd", "@\"" + tool.string() + "\" %*\r\n");
    // No '%': wine's cmd.exe expands even a caret-broken variable reference (the runner's own
    // test of it runs on Windows only); a name cannot hold a '"'.
    const fs::path file = root / "picked" / "a b&c ^d's (e) ;x.md";
    write_file(file, "x");
    Json request = {{"path", file.string()}, {"app", "vscode"}};
    EXPECT_EQ(run({"--allow", (root / "picked").string(), "atelier_open", to_json_text(request)}),
              Json::parse(R"({"ok":true})"));
    // The editor lives on its own after the answer: its record appears when it has run.
    fs::path record = tool;
    record += ".calls";
    for (int wait = 0; wait < 600 && !fs::exists(record); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_THAT(calls_of(tool), ElementsAre(ElementsAre(file.string())));
}

TEST_F(Terminal, ConvertAndRelayWithStandInTools) {
    stand_in("pandoc");
    const fs::path office = stand_in("soffice.exe");
    write_file(root / "picked/notes.md", "# Notes\n");
    const auto request = [&](const std::string& output, const std::string& format) {
        return Json{{"source", (root / "picked/notes.md").string()},
                    {"output", (root / "picked" / output).string()},
                    {"format", format}};
    };
    const std::string allow = (root / "picked").string();
    EXPECT_EQ(
        run({"--allow", allow, "atelier_convert", to_json_text(request("out/n.docx", "docx"))}),
        Json::parse(R"({"ok":true})"));
    EXPECT_EQ(read_file(root / "picked/out/n.docx"), "converted\n");

    const Json relay = {{"kind", "convert"}, {"args", request("n.pdf", "pdf")}};
    EXPECT_EQ(run({"--allow", allow, "atelier_relay", to_json_text(relay)}),
              Json::parse(R"({"ok":true})"));
    EXPECT_EQ(read_file(root / "picked/n.pdf"), "%PDF-1.4\n");
    const auto calls = calls_of(office);
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_EQ(calls[0].size(), 7U);
    // The profile in the user's local data, as a file URL of a drive path.
    EXPECT_THAT(calls[0][0], StartsWith("-env:UserInstallation=file:///C:/"));
    EXPECT_THAT(calls[0][0], ::testing::EndsWith("/orvanel-atelier-office"));
    EXPECT_EQ(calls[0][0].find('\\'), std::string::npos);

    EXPECT_EQ(run({"atelier_convert", to_json_text(request("o.docx", "docx"))})["error"],
              "outside the folders you opened");
}

// The checks on the paths come before any converter is looked for: with no pandoc on the PATH an
// existing output still answers "output exists", and only a free one reaches "pandoc missing".
TEST_F(Terminal, ConvertChecksTheOutputBeforeLookingForTheConverter) {
    write_file(root / "picked/notes.md", "# Notes\n");
    write_file(root / "picked/taken.odt", "earlier\n");
    const std::string allow = (root / "picked").string();
    const auto convert = [&](const std::string& output) {
        const Json request = {{"source", (root / "picked/notes.md").string()},
                              {"output", (root / "picked" / output).string()},
                              {"format", "odt"}};
        return run({"--allow", allow, "atelier_convert", to_json_text(request)})["error"];
    };
    EXPECT_EQ(convert("taken.odt"), "output exists");
    EXPECT_EQ(convert("free.odt"), "pandoc missing");
    EXPECT_EQ(read_file(root / "picked/taken.odt"), "earlier\n");
}

TEST_F(Terminal, DownloadOverLoopbackHttp) {
    test::LoopbackServer server(
        [](const test::LoopbackRequest&, const test::LoopbackServer::Send& send) {
            send(test::http_answer(200, {"Content-Type: text/plain"}, "the report\n"));
        });
    fs::create_directories(root / "picked");
    const Json request = {{"url", server.url("/files/report.txt")},
                          {"dir", (root / "picked").string()}};
    const Json answer =
        run({"--allow", (root / "picked").string(), "atelier_download", to_json_text(request)});
    EXPECT_EQ(answer["name"], "report.txt") << answer;
    EXPECT_EQ(read_file(root / "picked/report.txt"), "the report\n");
}

}  // namespace
}  // namespace orvanel
