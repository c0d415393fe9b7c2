// Program lookup over the system's search list (':' on Linux, ';' on Windows) and the home
// folders, and the detect request's shapes; the files looked up need not be runnable.
#include <gtest/gtest.h>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "support/fixtures.h"
#include "system/path_text.h"

namespace orvanel::atelier {
namespace {

using test::ScopedEnv;
using test::write_file;

// The name a catalogue row gives on this system.
#ifdef _WIN32
constexpr const char* kTool = "pandoc.exe";
#else
constexpr const char* kTool = "pandoc";
#endif

class Lookup : public test::TempFolderTest {
  protected:
    // The base class holds temp, so it is ready before these initialisers build on it. Of the two
    // folders, bin is searched before more.
    ScopedEnv path{"PATH", system::join_path_list({temp / "bin", temp / "more"}).value()};
    ScopedEnv home{"HOME", (temp / "home").string()};

    Json detect(const std::string& request) {
        return Json::parse(run_job("detect", request, false, nullptr));
    }
};

// Each step adds the tool to a folder searched before the previous one, so the newest file has to
// win. Read backwards, the steps give the search order: bin, more, home/.local/bin, home/bin.
// Written in that order instead, the first file would hide the others.
TEST_F(Lookup, FindProgramSearchesPathThenHomeFolders) {
    EXPECT_FALSE(find_program(kTool));
    write_file(temp / "home/bin" / kTool, "");
    EXPECT_EQ(find_program(kTool), temp / "home/bin" / kTool);
    write_file(temp / "home/.local/bin" / kTool, "");
    EXPECT_EQ(find_program(kTool), temp / "home/.local/bin" / kTool);
    write_file(temp / "more" / kTool, "");
    EXPECT_EQ(find_program(kTool), temp / "more" / kTool);
    std::filesystem::create_directories(temp / "bin" / kTool);  // a folder does not count
    EXPECT_EQ(find_program(kTool), temp / "more" / kTool);
}

TEST_F(Lookup, FindProgramTakesAbsolutePathsAsTheyAre) {
    write_file(temp / "real" / kTool, "");
    EXPECT_EQ(find_program((temp / "real" / kTool).string()), temp / "real" / kTool);
    // An absolute path must still name an existing file: the folder holding the tool is refused,
    // and so is a missing name.
    EXPECT_FALSE(find_program((temp / "real").string()));
    EXPECT_FALSE(find_program((temp / "real/missing").string()));
}

TEST_F(Lookup, NothingSearchedWithoutPathAndHome) {
    write_file(temp / "home/bin" / kTool, "");
    const ScopedEnv no_path("PATH", std::nullopt);
    const ScopedEnv no_home("HOME", std::nullopt);
    EXPECT_FALSE(find_program(kTool));
    // An absolute path needs neither variable, so the same file is found once it is named in full.
    EXPECT_TRUE(find_program((temp / "home/bin" / kTool).string()));
}

TEST_F(Lookup, WithoutPathTheHomeFoldersAreStillSearched) {
    write_file(temp / "home/bin" / kTool, "");
    const ScopedEnv no_path("PATH", std::nullopt);
    EXPECT_EQ(find_program(kTool), temp / "home/bin" / kTool);
}

TEST_F(Lookup, RequestShapes) {
    // The answer to an empty request is the yardstick: text that is not JSON, JSON that is no
    // object, and ids that are no list all give the same full report.
    const Json every = detect("");
    ASSERT_EQ(every["tools"].size(), 10U);  // msoffice and photoshop have no program
    EXPECT_EQ(every["tools"][0], Json::parse(R"({"found":false,"id":"libreoffice"})"));
    EXPECT_EQ(every["tools"][9]["id"], "ffmpeg");
    EXPECT_EQ(detect("not json"), every);
    EXPECT_EQ(detect(R"({"ids":"git"})"), every);
    EXPECT_EQ(detect("null"), every);
    // An empty list is a valid choice of nothing, unlike a missing or malformed one, which selects
    // every candidate.
    EXPECT_EQ(detect(R"({"ids":[]})"), Json::parse(R"({"tools":[]})"));
    EXPECT_EQ(detect(R"({"ids":["msoffice","photoshop"]})"), Json::parse(R"({"tools":[]})"));
    // Entries that are not strings are skipped one by one: 7 and null drop out and pandoc is still
    // reported.
    EXPECT_EQ(detect(R"({"ids":[7,"pandoc",null]})"),
              Json::parse(R"({"tools":[{"found":false,"id":"pandoc"}]})"));
}

TEST_F(Lookup, ReportsInCatalogueOrderWhateverTheRequestOrder) {
    const Json tools = detect(R"({"ids":["ffmpeg","git","libreoffice"]})")["tools"];
    ASSERT_EQ(tools.size(), 3U);
    EXPECT_EQ(tools[0]["id"], "libreoffice");
    EXPECT_EQ(tools[1]["id"], "git");
    EXPECT_EQ(tools[2]["id"], "ffmpeg");
}

}  // namespace
}  // namespace orvanel::atelier
