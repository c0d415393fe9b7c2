// The conversion job's checks and command lines, with stand-in converters that write down how
// they were started. The real converters run in the integration tests.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "base/json.h"
#include "support/atelier_answer.h"
#include "support/fixtures.h"
#include "support/records.h"

namespace fs = std::filesystem;
using orvanel::Json;
using orvanel::atelier::error_result;
using orvanel::scope::FolderScope;
using orvanel::scope::PickKind;
using orvanel::test::read_file;
using orvanel::test::read_lines;
using orvanel::test::ScopedEnv;
using orvanel::test::write_file;
using orvanel::test::write_script;

namespace {

// Drives the "convert" job and compares three things: its JSON answer, the files it leaves behind
// and the argument lists its converters received. Shell scripts stand in for pandoc and
// libreoffice, and each records its arguments before it does anything else, so a missing record
// shows that the converter was not started. SetUp builds a tree in which "picked" is inside the
// folder scope and "elsewhere" is outside it. A run replaces the record of the run before, while
// an existing output makes the job refuse, so a test that converts repeatedly reads each record in
// between and takes a new output name or removes the old file.
constexpr const char* kOk = R"({"ok":true})";

// Writes its arguments to pandoc.record and a document to the path after "-o"; STANDIN_MODE
// "fail" writes half a document and fails, "silent" writes nothing and succeeds.
std::string pandoc_stand_in(const fs::path& record) {
    // The record comes first, so a "silent" or "fail" run leaves one too. The loop remembers the
    // previous word and takes the one after "-o" as the output: "a.md -o W/r.docx
    // --resource-path=P" gives out=W/r.docx. In "fail" mode the message goes to standard error,
    // after a half-written document that the job must not deliver.
    return "printf '%s\\n' \"$@\" > '" + record.string() +
           "'\n"
           "out=; prev=; for a in \"$@\"; do [ \"$prev\" = -o ] && out=$a; prev=$a; done\n"
           "case \"$STANDIN_MODE\" in\n"
           "  silent) exit 0 ;;\n"
           "  fail) echo half > \"$out\"; printf '%s\\n' \"$STANDIN_MESSAGE\" >&2; exit 1 ;;\n"
           "esac\n"
           "echo converted > \"$out\"\n";
}

// Writes its arguments to office.record and "%PDF-" into the folder after "--outdir", named
// after the last argument; OFFICE_MODE "fail" prints a message and fails.
std::string office_stand_in(const fs::path& record) {
    return "printf '%s\\n' \"$@\" > '" + record.string() +
           "'\n"
           "outdir=; prev=; last=; for a in \"$@\"; do [ \"$prev\" = --outdir ] && outdir=$a; "
           "prev=$a; last=$a; done\n"
           "[ \"$OFFICE_MODE\" = fail ] && { echo 'Error: source file could not be loaded'; exit "
           "1; }\n"
           "name=${last##*/}; printf '%%PDF-1.7 stand-in' > \"$outdir/${name%.*}.pdf\"\n";
}

// The base class supplies root and temp. Paths in the tests are relative to root, and the helpers
// turn them into the absolute ones the job receives.
class Convert : public orvanel::test::StandInTest {
  protected:
    void SetUp() override {
        for (const char* file :
             {"picked/notes.md", "picked/annexe.txt", "picked/page.html", "picked/long.markdown",
              "picked/CAPS.MD", "picked/slides.pptx", "picked/README", "picked/modele.docx",
              "picked/modele.odt", "picked/modele.txt", "picked/other/more.md",
              "elsewhere/secret.md", "elsewhere/modele.docx"})
            write_file(root / file, "# text\n");
        // A path through picked/door is spelled inside the scope but leads outside it, which tells
        // a check on resolved paths from a check on their text.
        fs::create_directory_symlink(root / "elsewhere", root / "picked/door");
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
        write_script(root / "bin/pandoc", pandoc_stand_in(root / "pandoc.record"));
        write_script(root / "bin/libreoffice", office_stand_in(root / "office.record"));
        // Only "picked" is opened. The files in "elsewhere" exist all the same, so a refusal there
        // is about the scope and not about a missing file.
        ASSERT_TRUE(scope.add_pick(root / "picked", PickKind::folder_recursive));
    }

    // Goes through the job's public entry with this fixture's scope, and returns the answer as
    // JSON text. A test that needs a different folder check has to call run_job itself.
    std::string convert(const Json& request) {
        return orvanel::atelier::run_job("convert", orvanel::to_json_text(request), false,
                                         scope.folder_check());
    }
    // Builds a complete request; tests then change or erase single keys. An empty source list
    // still produces a "sources" array, so a test that wants "source" to count must erase that
    // key.
    Json request(std::vector<std::string> sources, const std::string& output,
                 const std::string& format) {
        Json r = Json::object();
        Json list = Json::array();
        for (const auto& source : sources)
            list.push_back((root / source).string());
        r["sources"] = list;
        r["output"] = (root / output).string();
        r["format"] = format;
        return r;
    }
    std::string at(const std::string& relative) { return (root / relative).string(); }
    // A converter's record with the conversion's private folder written as "WORK".
    std::vector<std::string> record(const std::string& name) {
        std::vector<std::string> lines = read_lines(root / name);
        // The private folder's name ends in six characters that differ from run to run, so the
        // prefix and the six after it are replaced together:
        // ".../tmp/orvanel-convert-Ab12Cd/rapport.docx" becomes "WORK/rapport.docx". Only the
        // first occurrence in a line is replaced.
        const std::string work = (root / "tmp/orvanel-convert-").string();
        for (auto& line : lines)
            if (const auto found = line.find(work); found != std::string::npos)
                line.replace(found, work.size() + 6, "WORK");
        return lines;
    }
    // The conversions' private folders that are still there.
    std::vector<std::string> work_folders() {
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(root / "tmp"))
            if (entry.path().filename().string().starts_with("orvanel-convert-"))
                left.push_back(entry.path().string());
        return left;
    }
    // Records stay until the test ends, so this is meaningful only in a test where no converter
    // has run before the call.
    bool nothing_ran() {
        return !fs::exists(root / "pandoc.record") && !fs::exists(root / "office.record");
    }

    FolderScope scope;
    // The base class is constructed before these members, so temp is ready here. The folder itself
    // is made later, in SetUp, before any conversion. On destruction the variables are restored
    // before the base class goes.
    ScopedEnv tmpdir{"TMPDIR", (temp.path() / "tmp").string()};
    // Unset so that the office profile lands under the test's own temporary folder and not in the
    // runtime folder of whoever runs the tests.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
    // Where the office profile is without a runtime folder.
    fs::path profile() {
        return root / ("tmp/orvanel-atelier-office-" + std::to_string(::geteuid()));
    }
};

TEST_F(Convert, TwoSourcesInOneFolderGiveOneResourceFolder) {
    EXPECT_EQ(
        convert(request({"picked/notes.md", "picked/annexe.txt"}, "picked/rapport.docx", "docx")),
        kOk);
    // The whole argument list is compared, so the order counts: the sources as requested, then the
    // output in the private folder, then the options.
    EXPECT_EQ(record("pandoc.record"),
              (std::vector<std::string>{at("picked/notes.md"), at("picked/annexe.txt"), "-o",
                                        "WORK/rapport.docx", "--resource-path=" + at("picked")}));
    EXPECT_EQ(read_file(root / "picked/rapport.docx"), "converted\n");
    EXPECT_TRUE(work_folders().empty());
}

TEST_F(Convert, ResourceFoldersFollowTheSourcesWithoutRepeatingANeighbour) {
    fs::create_directories(root / "picked/odd:name");
    write_file(root / "picked/odd:name/x.md", "x");
    // Only neighbouring repeats are merged. Folders picked, picked/other, picked keep all three
    // entries, while picked/other twice in a row gives one.
    const struct {
        std::vector<std::string> sources;
        std::vector<std::string> resource_argument;  // empty: no such argument
    } cases[] = {
        {{"picked/notes.md", "picked/other/more.md", "picked/annexe.txt"},
         {"--resource-path=" + at("picked") + ":" + at("picked/other") + ":" + at("picked")}},
        {{"picked/other/more.md", "picked/other/more.md"},
         {"--resource-path=" + at("picked/other")}},
        // The list separator inside a folder name cannot be written: the argument is left out.
        {{"picked/notes.md", "picked/odd:name/x.md"}, {}},
    };
    for (const auto& c : cases) {
        // An output that already exists is refused, so the file of the previous case has to go
        // first. In the first round there is nothing to remove, which is no error.
        fs::remove(root / "picked/out.odt");
        ASSERT_EQ(convert(request(c.sources, "picked/out.odt", "odt")), kOk);
        const auto lines = read_lines(root / "pandoc.record");
        // Collecting the matching lines lets one comparison cover both outcomes: an empty list
        // when the argument must be absent, and exactly one entry otherwise.
        std::vector<std::string> resource;
        for (const auto& line : lines)
            if (line.starts_with("--resource-path"))
                resource.push_back(line);
        EXPECT_EQ(resource, c.resource_argument);
    }
}

TEST_F(Convert, HtmlIsStandaloneAndEveryOtherFormatIsNot) {
    for (const char* format : {"html", "docx", "odt", "epub"}) {
        const std::string output = std::string("picked/out.") + format;
        ASSERT_EQ(convert(request({"picked/notes.md"}, output, format)), kOk) << format;
        const auto lines = read_lines(root / "pandoc.record");
        const bool standalone = std::string(format) == "html";
        // The last position and the count are checked together, so a flag placed elsewhere or
        // given twice fails as well.
        EXPECT_EQ(lines.back() == "--standalone", standalone) << format;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "--standalone"), standalone ? 1 : 0);
    }
}

TEST_F(Convert, TheOutputFormatAndEveryPathAreChecked) {
    // Takes the request by value, so the shared base stays as it is and calls can be nested to
    // change several keys. A null value erases the key instead of storing null.
    auto with = [&](Json r, const std::string& key, const Json& value) {
        if (value.is_null())
            r.erase(key);
        else
            r[key] = value;
        return r;
    };
    // This request would be accepted as it stands, so a refusal below comes from the keys that the
    // case changes.
    const Json base = request({"picked/notes.md"}, "picked/rapport.docx", "docx");
    // One more than the limit: 61 sources are refused here, and 60 are accepted in
    // AcceptedSpellingsOfSourcesAndOutputs.
    Json sixty_one = Json::array();
    for (int i = 0; i < 61; ++i)
        sixty_one.push_back(at("picked/notes.md"));
    write_file(root / "picked/existing.docx", "keep me");
    // The target does not exist, so a plain existence test that follows links would call this name
    // free, and writing to it would create a file in "elsewhere".
    fs::create_symlink(root / "elsewhere/new.docx", root / "picked/dangling.docx");

    // The cases are grouped by answer, and those with two faults fix the order of the checks. A
    // missing source in "elsewhere" answers "no such file", so resolving comes before the scope.
    // An output need not exist, but one with ".." behind a folder that is missing cannot be
    // resolved. The name ".docx" counts as having no extension. A reference must suit the format:
    // an odt does not fit docx output, and html takes no docx.
    const struct {
        Json request;
        const char* answer;
    } cases[] = {
        {with(base, "sources", sixty_one), "no such file"},
        {with(base, "sources", Json::array()), "no such file"},
        {with(base, "sources", Json::array({at("picked/notes.md"), 7})), "no such file"},
        {with(base, "sources", Json::array({at("picked/missing.md")})), "no such file"},
        {with(with(base, "sources", nullptr), "source", 7), "no such file"},
        {with(base, "sources", nullptr), "no such file"},
        {with(base, "output", nullptr), "no such file"},
        {with(base, "output", at("picked/new/..")), "no such file"},
        {with(base, "output", at("picked/new/../../elsewhere/x.docx")), "no such file"},
        {with(base, "reference", at("picked/missing.docx")), "no such file"},
        // Every path is resolved before any is checked.
        {with(with(base, "sources", Json::array({at("elsewhere/secret.md")})), "reference",
              at("picked/missing.docx")),
         "no such file"},
        {with(base, "sources", Json::array({at("elsewhere/missing.md")})), "no such file"},
        {with(base, "sources", Json::array({at("elsewhere/secret.md")})),
         "outside the folders you opened"},
        {with(base, "sources", Json::array({at("picked/door/secret.md")})),
         "outside the folders you opened"},
        {with(base, "sources", Json::array({at("picked/../elsewhere/secret.md")})),
         "outside the folders you opened"},
        {with(base, "output", at("elsewhere/new/rapport.docx")), "outside the folders you opened"},
        {with(base, "output", at("picked/door/new/rapport.docx")),
         "outside the folders you opened"},
        {with(base, "reference", at("elsewhere/modele.docx")), "outside the folders you opened"},
        {with(base, "format", nullptr), "format not allowed"},
        {with(base, "format", "DOCX"), "format not allowed"},
        {with(base, "format", "rtf"), "format not allowed"},
        {with(base, "format", 7), "format not allowed"},
        {with(base, "output", at("picked/rapport.pdf")), "format not allowed"},
        {with(base, "output", at("picked/rapport")), "format not allowed"},
        {with(base, "output", at("picked/.docx")), "format not allowed"},
        {with(base, "sources", Json::array({at("picked/notes.md"), at("picked/slides.pptx")})),
         "source not convertible"},
        {with(base, "sources", Json::array({at("picked/README")})), "source not convertible"},
        {with(base, "output", at("picked/existing.docx")), "output exists"},
        {with(base, "output", at("picked/dangling.docx")), "output exists"},
        {with(base, "reference", at("picked/modele.odt")), "reference does not fit"},
        {with(with(with(base, "format", "html"), "output", at("picked/r.html")), "reference",
              at("picked/modele.docx")),
         "reference does not fit"},
        {with(with(with(base, "format", "pdf"), "output", at("picked/r.pdf")), "reference",
              at("picked/modele.txt")),
         "reference does not fit"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert(c.request), error_result(c.answer)) << c.request;
        // Checked after every case, which works because no case in this test gets as far as a
        // converter.
        EXPECT_TRUE(nothing_ran()) << c.request;
    }
    EXPECT_EQ(read_file(root / "picked/existing.docx"), "keep me");
    // The refused outputs under picked/new must not leave that folder behind: folders are made
    // only after the checks have passed.
    EXPECT_FALSE(fs::exists(root / "picked/new"));
    EXPECT_FALSE(fs::exists(root / "elsewhere/new.docx"));
}

TEST_F(Convert, AcceptedSpellingsOfSourcesAndOutputs) {
    Json sixty = Json::array();
    for (int i = 0; i < 60; ++i)
        sixty.push_back(at("picked/notes.md"));
    Json r = request({}, "picked/sixty.docx", "docx");
    r["sources"] = sixty;
    EXPECT_EQ(convert(r), kOk);
    // The record has one line per argument: 60 sources, "-o", the output and a single
    // --resource-path, since all the sources share one folder, make 63.
    EXPECT_EQ(read_lines(root / "pandoc.record").size(), 63u);

    Json single = request({}, "picked/rapport.DOCX", "docx");
    // Erased because an empty "sources" array is refused by itself, and would hide the single
    // "source" this case is about.
    single.erase("sources");
    single["source"] = at("picked/CAPS.MD");
    EXPECT_EQ(convert(single), kOk);
    // The extension is matched without regard to case, but the file keeps the spelling that was
    // asked for.
    EXPECT_TRUE(fs::exists(root / "picked/rapport.DOCX"));

    // "sources" that is not an array leaves "source" in charge.
    single["sources"] = "not an array";
    single["output"] = at("picked/second.docx");
    EXPECT_EQ(convert(single), kOk);

    EXPECT_EQ(convert(request({"picked/page.html", "picked/long.markdown", "picked/annexe.txt"},
                              "picked/mixed.epub", "epub")),
              kOk);
    Json fitting = request({"picked/notes.md"}, "picked/with-model.docx", "docx");
    fitting["reference"] = at("picked/modele.docx");
    EXPECT_EQ(convert(fitting), kOk);
    EXPECT_EQ(read_lines(root / "pandoc.record").back(),
              "--reference-doc=" + at("picked/modele.docx"));
}

TEST_F(Convert, AnOutputFolderThatDoesNotExistYetIsCreatedInsideTheScope) {
    // Two levels are missing here, so the job has to create more than the last folder.
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/new/deeper/rapport.docx", "docx")), kOk);
    EXPECT_TRUE(fs::is_regular_file(root / "picked/new/deeper/rapport.docx"));
    EXPECT_EQ(convert(request({"picked/notes.md"}, "elsewhere/new/rapport.docx", "docx")),
              error_result("outside the folders you opened"));
    EXPECT_FALSE(fs::exists(root / "elsewhere/new"));
}

// The output's folder is swapped for a link out of the scope right after the check passed it:
// no folder is made, and nothing is written, outside.
TEST_F(Convert, AFolderSwappedForALinkAfterTheCheckGetsNothingOutside) {
    fs::create_directories(root / "picked/sub");
    const fs::path output = root / "picked/sub/new/rapport.docx";
    bool swapped = false;
    const orvanel::scope::FolderCheck allowed = scope.folder_check();
    const orvanel::scope::FolderCheck swapping = [&](const fs::path& path) {
        // The real answer is taken before the swap, so the job is told that the path is allowed
        // and then finds a different folder behind the same name.
        const bool answer = allowed(path);
        // The flag limits the swap to the first check of the output. A second rename would try to
        // put the link over the folder sub-checked, and would throw.
        if (path == output && !swapped) {
            swapped = true;
            fs::rename(root / "picked/sub", root / "picked/sub-checked");
            fs::create_directory_symlink(root / "elsewhere", root / "picked/sub");
        }
        return answer;
    };
    // Calls run_job directly because convert() would pass the fixture's own check instead of the
    // swapping one.
    const std::string answer = orvanel::atelier::run_job(
        "convert",
        orvanel::to_json_text(request({"picked/notes.md"}, "picked/sub/new/rapport.docx", "docx")),
        false, swapping);
    // Without this the test could pass for the wrong reason, if the job never asked about the path
    // in this spelling.
    EXPECT_TRUE(swapped);
    // This is the system's text for ELOOP, the error for a link met where links are not to be
    // followed.
    EXPECT_EQ(answer, error_result("Too many levels of symbolic links"));
    EXPECT_FALSE(fs::exists(root / "elsewhere/new"));
    EXPECT_TRUE(nothing_ran());
}

// The output's folder is swapped for a link out of the scope while a converter runs, after every
// check and the walk: the converters write into the conversion's private folder, and the result
// moves in through the folder held since the walk, so nothing lands outside.
TEST_F(Convert, AFolderSwappedForALinkWhileAConverterRunsGetsNothingOutside) {
    // Shell commands that move the checked folder aside and put a link in its place; "&&" makes
    // the link only if the move worked. Full paths keep them independent of the PATH the script is
    // given.
    const std::string swap = "/bin/mv '" + at("picked/sub") + "' '" + at("picked/sub-held") +
                             "' && /bin/ln -s '" + at("elsewhere") + "' '" + at("picked/sub") + "'";
    for (const char* format : {"docx", "pdf"}) {
        SCOPED_TRACE(format);
        fs::remove_all(root / "picked/sub");
        fs::remove_all(root / "picked/sub-held");
        fs::create_directories(root / "picked/sub");
        // The converter that runs last swaps the folder before it writes.
        write_script(root / "bin/pandoc", pandoc_stand_in(root / "pandoc.record"));
        write_script(root / "bin/libreoffice", office_stand_in(root / "office.record"));
        const bool pdf = std::string(format) == "pdf";
        // A docx needs pandoc alone, while a pdf ends with libreoffice. The swap goes in front of
        // that script's body, so the folder is already exchanged when the last converter writes
        // its result.
        write_script(root / (pdf ? "bin/libreoffice" : "bin/pandoc"),
                     swap + "\n" +
                         (pdf ? office_stand_in(root / "office.record")
                              : pandoc_stand_in(root / "pandoc.record")));
        const std::string output = std::string("picked/sub/rapport.") + format;
        EXPECT_EQ(convert(request({"picked/notes.md"}, output, format)), kOk);
        EXPECT_TRUE(fs::is_symlink(root / "picked/sub")) << "the swap did not happen";
        // The result follows the folder that was checked, now named sub-held, and not the path,
        // which by now leads to "elsewhere".
        EXPECT_TRUE(fs::is_regular_file(root / ("picked/sub-held/rapport." + std::string(format))));
        EXPECT_EQ(orvanel::test::folder_names(root / "elsewhere"),
                  (std::vector<std::string>{"modele.docx", "secret.md"}));
        EXPECT_TRUE(work_folders().empty());
        // Removes the link itself and leaves the folder it leads to alone.
        fs::remove(root / "picked/sub");
    }
}

// With the temporary folder on another file system the result cannot be renamed into place: it
// is copied into a new file under the output's name, and the private folder goes all the same.
TEST_F(Convert, AResultMadeOnAnotherFileSystemIsCopiedIn) {
    struct stat memory {};
    struct stat here {};
    // Different device numbers mean different file systems. If they are equal a rename would
    // succeed and the copy would never be exercised, so the test is skipped.
    if (::stat("/dev/shm", &memory) != 0 || ::stat(root.c_str(), &here) != 0 ||
        memory.st_dev == here.st_dev)
        GTEST_SKIP() << "/dev/shm is missing or on the test folder's file system";
    // The order of these three matters. TempDir takes its place from TMPDIR when it is
    // constructed, so the variable must name /dev/shm first, and only then point at the new folder
    // for the job. Destruction runs backwards and ends with the fixture's value restored.
    const ScopedEnv in_memory("TMPDIR", "/dev/shm");
    const orvanel::test::TempDir other;
    const ScopedEnv work_there("TMPDIR", other.path().string());
    for (const char* format : {"docx", "pdf"}) {
        const std::string output = std::string("picked/copied.") + format;
        EXPECT_EQ(convert(request({"picked/notes.md"}, output, format)), kOk) << format;
        EXPECT_TRUE(fs::is_regular_file(root / output)) << format;
        // Only names with the conversion's prefix count as leftovers, because the office profile
        // also lives in the temporary folder and may stay. work_folders() would look in the wrong
        // place here.
        for (const std::string& name : orvanel::test::folder_names(other.path()))
            EXPECT_FALSE(name.starts_with("orvanel-convert-")) << format << ": " << name;
    }
    EXPECT_EQ(read_file(root / "picked/copied.docx"), "converted\n");
    EXPECT_TRUE(read_file(root / "picked/copied.pdf").starts_with("%PDF-"));
}

TEST_F(Convert, AnOutputFolderThatCannotBeMadeAnswersTheSystemsMessage) {
    // A regular file stands where the output's folder should be, so creating the folder fails and
    // the system's own text becomes the answer.
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/notes.md/rapport.docx", "docx")),
              error_result("Not a directory"));
    EXPECT_TRUE(nothing_ran());
}

TEST_F(Convert, MissingConvertersAreNamed) {
    fs::remove(root / "bin/libreoffice");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")),
              error_result("libreoffice missing"));
    // pandoc is still there, so this shows that both programs are looked for before the first one
    // starts.
    EXPECT_TRUE(nothing_ran());
    fs::remove(root / "bin/pandoc");
    // libreoffice is still missing too, but a docx does not need it, so the answer names only
    // pandoc.
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.docx", "docx")),
              error_result("pandoc missing"));
}

TEST_F(Convert, PdfGoesThroughAnIntermediateDocumentThatIsRemoved) {
    Json r = request({"picked/notes.md"}, "picked/rapport.pdf", "pdf");
    ASSERT_EQ(convert(r), kOk);
    EXPECT_EQ(record("pandoc.record"),
              (std::vector<std::string>{at("picked/notes.md"), "-o", "WORK/rapport.odt",
                                        "--resource-path=" + at("picked")}));
    // The local variable hides the method of the same name, hence "this->".
    const fs::path profile = this->profile();
    EXPECT_EQ(
        record("office.record"),
        (std::vector<std::string>{"-env:UserInstallation=file://" + profile.string(), "--headless",
                                  "--convert-to", "pdf", "--outdir", "WORK", "WORK/rapport.odt"}));
    EXPECT_TRUE(read_file(root / "picked/rapport.pdf").starts_with("%PDF-"));
    EXPECT_FALSE(fs::exists(root / "picked/rapport.odt"));
    EXPECT_TRUE(fs::is_directory(profile));
    // Masked to the permission bits, the mode must be exactly 0700: the job makes the profile
    // private to its owner.
    EXPECT_EQ(fs::status(profile).permissions() & fs::perms::all, fs::perms::owner_all);

    r["output"] = at("picked/avec-modele.pdf");
    // With a docx reference the intermediate document becomes a docx instead of an odt, so that
    // pandoc can apply the model to it. This second run also shows that the profile made by the
    // first is accepted again.
    r["reference"] = at("picked/modele.docx");
    ASSERT_EQ(convert(r), kOk);
    EXPECT_EQ(record("pandoc.record"),
              (std::vector<std::string>{at("picked/notes.md"), "-o", "WORK/avec-modele.docx",
                                        "--resource-path=" + at("picked"),
                                        "--reference-doc=" + at("picked/modele.docx")}));
    EXPECT_EQ(record("office.record").back(), "WORK/avec-modele.docx");
    EXPECT_FALSE(fs::exists(root / "picked/avec-modele.docx"));
    EXPECT_TRUE(work_folders().empty());
}

TEST_F(Convert, AnIntermediateDocumentInTheWayStopsThePdf) {
    // The intermediate document is written in the private folder, yet a file of its name beside
    // the output still stops the job, and must keep its place.
    write_file(root / "picked/rapport.odt", "mine");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")),
              error_result("output exists"));
    fs::remove(root / "picked/rapport.odt");
    // A link in the way counts too, even one that leads nowhere: writing through it would
    // create a file wherever it points.
    fs::create_symlink(root / "elsewhere/planted.odt", root / "picked/rapport.odt");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")),
              error_result("output exists"));
    EXPECT_TRUE(nothing_ran());
    EXPECT_FALSE(fs::exists(root / "elsewhere/planted.odt"));
    // read_file gives an empty string when it cannot open the file, and a link that leads nowhere
    // cannot be opened.
    EXPECT_EQ(read_file(root / "picked/rapport.odt"), "");
}

TEST_F(Convert, APdfNamedInCapitalsEndsUpUnderThatName) {
    ASSERT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.PDF", "pdf")), kOk);
    EXPECT_TRUE(read_file(root / "picked/rapport.PDF").starts_with("%PDF-"));
    // The two names differ only in case, so this expects a file system that tells them apart.
    EXPECT_FALSE(fs::exists(root / "picked/rapport.pdf"));
    EXPECT_FALSE(fs::exists(root / "picked/rapport.odt"));
    // The office writes a lower-case name, in the private folder: a file of that name beside the
    // output is neither replaced nor in the way.
    write_file(root / "picked/second.pdf", "keep me");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/second.PDF", "pdf")), kOk);
    EXPECT_TRUE(read_file(root / "picked/second.PDF").starts_with("%PDF-"));
    EXPECT_EQ(read_file(root / "picked/second.pdf"), "keep me");
}

TEST_F(Convert, AFailingConverterEndsTheJobWithTheEndOfItsMessage) {
    ScopedEnv mode("STANDIN_MODE", "fail");
    // The message is 2500 letters plus 23 characters, 2523 in all. The answer keeps the last 2000,
    // which is 1977 letters and the whole closing sentence, so the end of a long message survives.
    // The line end that the script adds does not count towards the 2000.
    const std::string message = std::string(2500, 'a') + "pandoc: could not parse";
    ScopedEnv text("STANDIN_MESSAGE", message);
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.docx", "docx")),
              error_result(message.substr(message.size() - 2000)));

    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")),
              error_result(message.substr(message.size() - 2000)));
    EXPECT_FALSE(fs::exists(root / "office.record")) << "no office run after a failed pandoc";
    EXPECT_FALSE(fs::exists(root / "picked/rapport.odt"));
}

TEST_F(Convert, AFailingOfficeRunLeavesNoIntermediateDocument) {
    ScopedEnv mode("OFFICE_MODE", "fail");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")),
              error_result("Error: source file could not be loaded"));
    // The record shows that the pandoc step succeeded and that the failure came from the office,
    // so there really was an intermediate document to clean up.
    EXPECT_TRUE(fs::exists(root / "office.record"));
    EXPECT_FALSE(fs::exists(root / "picked/rapport.odt"));
    EXPECT_FALSE(fs::exists(root / "picked/rapport.pdf"));
}

TEST_F(Convert, ConvertersThatWriteNothingGiveNoOutputWritten) {
    // The script exits with status 0, so success is judged by the file being there and not by the
    // exit status alone.
    ScopedEnv mode("STANDIN_MODE", "silent");
    EXPECT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.docx", "docx")),
              error_result("no output written"));
}

TEST_F(Convert, AnOfficeProfileFolderThatIsNotPrivateIsNeverUsed) {
    fs::create_directories(profile());
    ::chmod(profile().c_str(), 0777);
    const std::string answer = convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf"));
    EXPECT_NE(answer.find("is not a private folder"), std::string::npos) << answer;
    // This removal works only on an empty folder, so it would throw if the refused run had put
    // anything into the profile.
    fs::remove(profile());
    // The link leads to an existing folder, yet it is refused: the profile must be a real folder
    // under its own name.
    fs::create_directory_symlink(root / "elsewhere", profile());
    EXPECT_NE(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf"))
                  .find("is not a private folder"),
              std::string::npos);
    // pandoc has not run either, so the profile is checked before the first step of a pdf.
    EXPECT_TRUE(nothing_ran());
}

TEST_F(Convert, TheOfficeProfileIsThisUsersOwn) {
    // The runtime folder is the user's own; in the shared temporary folder the name carries the
    // user id, so another user's folder of the old shared name stands in no one's way.
    const fs::path runtime = root / "run";
    fs::create_directories(runtime);
    const struct {
        std::optional<std::string> runtime_folder;
        fs::path profile;
    } cases[] = {
        {runtime.string(), runtime / "orvanel-atelier-office"},
        {std::nullopt, profile()},
        {"run", profile()},  // a relative runtime folder counts as none
    };
    // A leftover under the shared name, without a user id, which none of the cases may pick up or
    // trip over.
    fs::create_directories(root / "tmp/orvanel-atelier-office");
    for (const auto& c : cases) {
        // Laid over the fixture's setting for one round and taken back at its end, so the cases do
        // not affect each other.
        ScopedEnv runtime_folder("XDG_RUNTIME_DIR", c.runtime_folder);
        fs::remove(root / "picked/rapport.pdf");
        ASSERT_EQ(convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf")), kOk)
            << c.profile;
        EXPECT_EQ(read_lines(root / "office.record").front(),
                  "-env:UserInstallation=file://" + c.profile.string());
        EXPECT_EQ(fs::status(c.profile).permissions() & fs::perms::all, fs::perms::owner_all);
        // The lock is a file beside the profile, not inside it: the suffix is added to the
        // folder's name. Its mode must be 0600.
        const fs::path lock = c.profile.string() + ".lock";
        EXPECT_TRUE(fs::is_regular_file(lock)) << lock;
        EXPECT_EQ(fs::status(lock).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
}

TEST_F(Convert, AnOfficeProfileOrLockOfAnotherUserIsRefused) {
    // Changing a file's owner needs administrator rights, so without them the planted files could
    // not be set up.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only an administrator can give a folder to another user";
    const fs::path lock = profile().string() + ".lock";
    // Each case plants one obstacle with a single fault. The folder and the first lock have the
    // right mode but a foreign owner, and the last lock has the right owner but can be read by
    // others, so neither check can stand in for the other.
    struct Case {
        const char* what;
        std::function<void()> plant;
        const char* words;
    };
    const Case cases[] = {
        {"folder of another user",
         [&] {
             fs::create_directories(profile());
             ::chmod(profile().c_str(), 0700);
             EXPECT_EQ(::chown(profile().c_str(), 65534, 65534), 0);
         },
         "is not a private folder"},
        {"lock of another user",
         [&] {
             write_file(lock, "");
             ::chmod(lock.c_str(), 0600);
             EXPECT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
         },
         "is not a private file"},
        {"lock others can open",
         [&] {
             write_file(lock, "");
             ::chmod(lock.c_str(), 0644);
         },
         "is not a private file"},
    };
    for (const auto& c : cases) {
        // Both are cleared before planting, since the previous case may have left a profile or a
        // lock that would be refused for its own reason.
        fs::remove_all(profile());
        fs::remove(lock);
        c.plant();
        const std::string answer =
            convert(request({"picked/notes.md"}, "picked/rapport.pdf", "pdf"));
        EXPECT_NE(answer.find(c.words), std::string::npos) << c.what << ": " << answer;
        EXPECT_TRUE(nothing_ran()) << c.what;
    }
}

TEST_F(Convert, ConversionWorksThroughTheRelay) {
    // The relay wraps the same request: "kind" names the job and "args" holds what convert() would
    // send directly. The answer and the file must match those of a direct call.
    Json relay = Json::object();
    relay["kind"] = "convert";
    relay["args"] = request({"picked/notes.md"}, "picked/relayed.docx", "docx");
    EXPECT_EQ(orvanel::test::atelier_answer("atelier_relay", orvanel::to_json_text(relay),
                                            scope.folder_check()),
              kOk);
    EXPECT_TRUE(fs::exists(root / "picked/relayed.docx"));
}

}  // namespace
