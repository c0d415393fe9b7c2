// Detection with shell-script stand-in tools written into a temporary folder, and lookup through
// symbolic links; the lookup's order and the request's shapes in detect_test.cpp.
#include <gtest/gtest.h>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/catalogue.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "support/fixtures.h"

namespace orvanel::atelier {
namespace {

using test::ScopedEnv;
using test::write_script;

class Detect : public test::TempFolderTest {
  protected:
    ScopedEnv path{"PATH", (temp / "bin").string() + ":" + (temp / "more").string()};
    ScopedEnv home{"HOME", (temp / "home").string()};

    Json detect(const std::string& request) {
        return Json::parse(run_job("detect", request, false, nullptr));
    }
};

TEST_F(Detect, FindProgramFollowsLinks) {
    write_script(temp / "real/tool", "true");
    std::filesystem::create_directories(temp / "bin");
    std::filesystem::create_symlink(temp / "real/tool", temp / "bin/linked");
    std::filesystem::create_symlink(temp / "nowhere", temp / "bin/dangling");
    EXPECT_EQ(find_program("linked"), temp / "bin/linked");
    EXPECT_FALSE(find_program("dangling"));
}

TEST_F(Detect, ReportsFoundToolWithPathAndVersion) {
    write_script(temp / "bin/git", R"(test "$1" = --version && echo "git version 9.9")");
    EXPECT_EQ(detect(R"({"ids":["git","git","nope"]})"),
              Json::parse(R"({"tools":[{"found":true,"id":"git","path":")" +
                          (temp / "bin/git").string() + R"(","version":"git version 9.9"}]})"));
    EXPECT_EQ(find_tool_program("git"), temp / "bin/git");
}

TEST_F(Detect, VersionLineRules) {
    struct Case {
        const char* script;
        Json version;
    };
    const std::string long_line(130, 'v');
    const Case cases[] = {
        {"echo 'ffmpeg 7' >&2", "ffmpeg 7"},                                // standard error only
        {"printf '\\r\\n  \\n  pandoc 3.1  \\r\\nmore\\n'", "pandoc 3.1"},  // blank lines, CR
        {"printf '   \\n'; echo 'from stderr' >&2", "from stderr"},         // blank stdout
        {"echo", nullptr},                                                  // nothing but blanks
        {"echo 'v 1'; exit 7", "v 1"},  // exit code not looked at
        {"kill -9 $$", nullptr},        // crashed
        // a first line followed by megabytes, or after megabytes of blank lines
        {"echo 'big 3'; head -c 50000000 /dev/zero", "big 3"},
        {"head -c 9000000 /dev/zero | tr '\\0' '\\n'; echo 'late 4'", "late 4"},
    };
    for (const auto& c : cases) {
        write_script(temp / "bin/ffmpeg", c.script);
        const Json tools = detect(R"({"ids":["ffmpeg"]})")["tools"];
        ASSERT_EQ(tools.size(), 1U);
        EXPECT_EQ(tools[0]["version"], c.version) << c.script;
        EXPECT_EQ(tools[0]["found"], true);
    }
    write_script(temp / "bin/ffmpeg", "echo '" + long_line + "'");
    EXPECT_EQ(detect(R"({"ids":["ffmpeg"]})")["tools"][0]["version"], long_line.substr(0, 120));
}

TEST_F(Detect, ProbesWithTheCandidatesVersionArguments) {
    write_script(temp / "bin/ffmpeg", R"(echo "args:$*")");
    EXPECT_EQ(detect(R"({"ids":["ffmpeg"]})")["tools"][0]["version"], "args:-version");
}

// A probe that hangs is found without a version; one whose program ends at once but leaves a
// child holding its output (a helper it starts) answers with its version. Both answer within
// the probe's time-out.
TEST_F(Detect, ProbesThatDoNotEndCleanlyAnswerWithinTheProbeTimeout) {
    struct Case {
        const char* script;
        Json version;
    };
    const Case cases[] = {
        {"exec /bin/sleep 30", nullptr},
        {"echo 'code 1.9'; /bin/sleep 60 &", "code 1.9"},
    };
    for (const auto& c : cases) {
        write_script(temp / "bin/code", c.script);
        const auto start = std::chrono::steady_clock::now();
        const Json tools = detect(R"({"ids":["vscode"]})")["tools"];
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.script;
        Json expected = Json::parse(R"([{"found":true,"id":"vscode","path":")" +
                                    (temp / "bin/code").string() + R"("}])");
        expected[0]["version"] = c.version;
        EXPECT_EQ(tools, expected) << c.script;
    }
}

TEST_F(Detect, NonUnicodeFileNameIsReportedWithReplacementCharacter) {
    const std::filesystem::path odd = temp / "bin\xFF";
    write_script(odd / "git", "echo v");
    ScopedEnv odd_path("PATH", odd.string());
    const Json tools = detect(R"({"ids":["git"]})")["tools"];
    EXPECT_EQ(tools[0]["path"], (temp / "bin\xEF\xBF\xBD/git").string());
}

}  // namespace
}  // namespace orvanel::atelier
