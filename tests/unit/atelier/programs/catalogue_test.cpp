/*
 * Pins the catalogue of external programs that the atelier knows. A candidate is a JSON object
 * found by its id; from it the tests read a program name, an install command as a list of
 * arguments, and the arguments that ask for a version. Program and install lookups use the running
 * system unless a key names another, so expectations that depend on the build sit under _WIN32
 * while keyed ones run everywhere. Small hand-written objects show how missing or wrongly typed
 * values are treated.
 */
#include "atelier/programs/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvanel::atelier {
namespace {

using ::testing::ElementsAre;

// A candidate whose id is missing or not a string makes this throw, which fails the calling test.
std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const Json& c : catalogue_candidates())
        out.push_back(c.at("id").get<std::string>());
    return out;
}

TEST(Catalogue, TwelveCandidatesInDocumentOrder) {
    // The whole sequence is compared, so adding, removing or reordering a candidate means changing
    // this list as well.
    EXPECT_THAT(ids(),
                ElementsAre("libreoffice", "msoffice", "pandoc", "ocrmypdf", "vscode", "cursor",
                            "sublime", "git", "node", "gimp", "photoshop", "ffmpeg"));
}

TEST(Catalogue, FindCandidateIsExactAndByIdOnly) {
    // Stops the test here if the lookup fails, since the next line dereferences its result.
    ASSERT_TRUE(find_candidate("vscode"));
    EXPECT_EQ(find_candidate("vscode")->at("label"), "VS Code");
    EXPECT_FALSE(find_candidate("VSCode"));
    // "code" is the program that vscode has on Linux, yet it finds nothing: program names are not
    // searched.
    EXPECT_FALSE(find_candidate("code"));
    EXPECT_FALSE(find_candidate(""));
}

TEST(Catalogue, ProgramsForThisSystem) {
    struct Case {
        const char* id;
        // std::nullopt stands for a candidate that is in the catalogue but has no program to look
        // for on that system.
        std::optional<std::string> program;
    };
#ifdef _WIN32
    EXPECT_EQ(system_key(), "windows");
    const Case cases[] = {
        {"libreoffice", "soffice.exe"}, {"pandoc", "pandoc"},       {"vscode", "code.cmd"},
        {"sublime", "subl.exe"},        {"cursor", "cursor"},       {"git", "git.exe"},
        {"gimp", "gimp.exe"},           {"msoffice", std::nullopt}, {"photoshop", std::nullopt},
    };
#else
    // Every build other than Windows takes this branch, so it expects the Linux key and the Linux
    // programs.
    EXPECT_EQ(system_key(), "linux");
    const Case cases[] = {
        {"libreoffice", "libreoffice"},
        {"pandoc", "pandoc"},
        {"vscode", "code"},
        {"sublime", "subl"},
        {"cursor", "cursor"},
        {"gimp", "gimp"},
        {"msoffice", std::nullopt},
        {"photoshop", std::nullopt},
    };
#endif
    // An id added to the table must exist in the catalogue, because the lookup is dereferenced
    // directly.
    for (const auto& c : cases)
        EXPECT_EQ(candidate_program(*find_candidate(c.id)), c.program) << c.id;
}

// The rows of the other systems, read with their keys.
TEST(Catalogue, ProgramsForOtherSystems) {
    struct Case {
        const char* key;
        const char* id;
        std::optional<std::string> program;
    };
    // On macOS a program may be a full path into an application bundle, as for gimp, or a bare
    // name, as for git.
    const Case cases[] = {
        {"windows", "libreoffice", "soffice.exe"},
        {"windows", "pandoc", "pandoc"},
        {"windows", "vscode", "code.cmd"},
        {"windows", "ffmpeg", "ffmpeg.exe"},
        {"windows", "msoffice", std::nullopt},
        {"windows", "photoshop", std::nullopt},
        {"macos", "gimp", "/Applications/GIMP.app/Contents/MacOS/gimp"},
        {"macos", "libreoffice", "/Applications/LibreOffice.app/Contents/MacOS/soffice"},
        {"macos", "git", "git"},
        {"macos", "cursor", "cursor"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(candidate_program(*find_candidate(c.id), c.key), c.program)
            << c.key << " " << c.id;
}

TEST(Catalogue, InstallArgumentListsForOtherSystems) {
    // Only the package id varies; the comparison covers the order and number of the arguments too.
    const auto winget = [](const char* package) {
        return std::vector<std::string>{"winget",
                                        "install",
                                        "--id",
                                        package,
                                        "-e",
                                        "--accept-package-agreements",
                                        "--accept-source-agreements"};
    };
    EXPECT_EQ(install_arguments(*find_candidate("git"), "windows"), winget("Git.Git"));
    EXPECT_EQ(install_arguments(*find_candidate("node"), "windows"), winget("OpenJS.NodeJS.LTS"));
    // These are known candidates without a Windows list, so the result is empty instead of a
    // winget call with no package.
    for (const char* none : {"ocrmypdf", "gimp", "msoffice"})
        EXPECT_FALSE(install_arguments(*find_candidate(none), "windows")) << none;
    EXPECT_THAT(*install_arguments(*find_candidate("git"), "macos"),
                ElementsAre("xcode-select", "--install"));
    EXPECT_THAT(*install_arguments(*find_candidate("libreoffice"), "macos"),
                ElementsAre("brew", "install", "--cask", "libreoffice"));
    // git has lists for the other systems, but an unknown key does not fall back to one of them.
    EXPECT_FALSE(install_arguments(*find_candidate("git"), "plan9"));
}

TEST(Catalogue, ProgramReadsStringOrPerSystemBinOnly) {
    EXPECT_EQ(candidate_program(Json::parse(R"({"bin":"x"})")), "x");
    // Taking the key from system_key lets the same objects serve every build. The nested braces
    // become JSON objects because each inner pair starts with a string.
    const std::string key(system_key());
    EXPECT_EQ(candidate_program(Json{{"bin", {{key, "y"}, {"macos", "z"}}}}), "y");
    // An entry for another system only is no substitute for the running one.
    EXPECT_EQ(candidate_program(Json::parse(R"({"bin":{"macos":"z"}})")), std::nullopt);
    // A number under the right key, a list as bin, and a candidate that is no object at all each
    // give no program, and none of them throws.
    EXPECT_EQ(candidate_program(Json{{"bin", {{key, 7}}}}), std::nullopt);
    EXPECT_EQ(candidate_program(Json::parse(R"({"bin":["x"]})")), std::nullopt);
    EXPECT_EQ(candidate_program(Json::parse(R"("x")")), std::nullopt);
}

TEST(Catalogue, VersionArguments) {
    EXPECT_THAT(version_arguments(*find_candidate("ffmpeg")), ElementsAre("-version"));
    EXPECT_THAT(version_arguments(*find_candidate("git")), ElementsAre("--version"));
    EXPECT_TRUE(version_arguments(*find_candidate("msoffice")).empty());
    // Items that are not strings are skipped and the rest keep their order, so the 1 vanishes
    // between the two options.
    EXPECT_THAT(version_arguments(Json::parse(R"({"version":["-a",1,"-b"]})")),
                ElementsAre("-a", "-b"));
}

#ifdef _WIN32
// Every Windows list is winget with the package id, exact match and the agreements accepted;
// gimp and ocrmypdf have none for this system.
TEST(Catalogue, InstallArgumentLists) {
    const auto winget = [](const char* id) {
        return std::vector<std::string>{"winget",
                                        "install",
                                        "--id",
                                        id,
                                        "-e",
                                        "--accept-package-agreements",
                                        "--accept-source-agreements"};
    };
    EXPECT_EQ(*install_arguments(*find_candidate("git")), winget("Git.Git"));
    EXPECT_EQ(*install_arguments(*find_candidate("libreoffice")),
              winget("TheDocumentFoundation.LibreOffice"));
    EXPECT_EQ(*install_arguments(*find_candidate("vscode")), winget("Microsoft.VisualStudioCode"));
    EXPECT_EQ(*install_arguments(*find_candidate("node")), winget("OpenJS.NodeJS.LTS"));
    for (const char* none : {"gimp", "ocrmypdf", "msoffice", "cursor", "sublime", "photoshop"})
        EXPECT_FALSE(install_arguments(*find_candidate(none))) << none;
    // An empty list counts as having no install command.
    EXPECT_FALSE(install_arguments(Json::parse(R"({"run":{"windows":[]}})")));
    // A list for Linux alone is not used on Windows.
    EXPECT_FALSE(install_arguments(Json::parse(R"({"run":{"linux":["pkexec","x"]}})")));
    // The leading number is dropped, so the command starts at the first string.
    EXPECT_THAT(*install_arguments(Json::parse(R"({"run":{"windows":[1,"winget","x"]}})")),
                ElementsAre("winget", "x"));
}
#else
TEST(Catalogue, InstallArgumentLists) {
    EXPECT_THAT(*install_arguments(*find_candidate("git")),
                ElementsAre("pkexec", "apt-get", "install", "-y", "git"));
    EXPECT_THAT(*install_arguments(*find_candidate("vscode")),
                ElementsAre("pkexec", "snap", "install", "code", "--classic"));
    for (const char* none : {"node", "msoffice", "cursor", "sublime", "photoshop"})
        EXPECT_FALSE(install_arguments(*find_candidate(none))) << none;
    // An empty list gives no command, and neither does [1,true], which has no strings left once
    // other types are skipped.
    EXPECT_FALSE(install_arguments(Json::parse(R"({"run":{"linux":[]}})")));
    EXPECT_FALSE(install_arguments(Json::parse(R"({"run":{"linux":[1,true]}})")));
    // The run value must be an object keyed by system; a bare list is not taken as one for every
    // system.
    EXPECT_FALSE(install_arguments(Json::parse(R"({"run":["pkexec"]})")));
    EXPECT_THAT(*install_arguments(Json::parse(R"({"run":{"linux":[1,"brew","x"]}})")),
                ElementsAre("brew", "x"));
}
#endif

TEST(Catalogue, EveryInstallableToolHasItsDownloadPage) {
    for (const Json& c : catalogue_candidates()) {
        const bool has_install = c.contains("install");
        // The keys must come together: a page without install fails just as install without a page
        // does. This looks at the install key, not at run, which the argument lists are read from.
        EXPECT_EQ(has_install, c.contains("site")) << c.at("id");
        if (has_install) {
            // Searching backwards from position 0 can match only at the very start, so 0 means
            // that the address begins with the https scheme.
            EXPECT_EQ(c.at("site").get<std::string>().rfind("https://", 0), 0U);
        }
    }
}

}  // namespace
}  // namespace orvanel::atelier
