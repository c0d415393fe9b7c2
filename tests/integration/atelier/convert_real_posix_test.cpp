// Conversions with the real Pandoc and LibreOffice of this computer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "atelier/atelier.h"
#include "atelier/jobs/operations.h"
#include "atelier/programs/programs.h"
#include "base/json.h"
#include "support/fixtures.h"
#include "support/records.h"

namespace fs = std::filesystem;
using orvanel::Json;
using orvanel::scope::FolderScope;
using orvanel::scope::PickKind;
using orvanel::test::read_file;
using orvanel::test::write_file;

namespace {

// Runs real conversion jobs and then opens the results. The fixture writes sources and reference
// documents under a temporary root and picks that folder into a scope, and `convert` turns a
// test's output name and format into a JSON request for `run_job`. The answer is compared with
// `kOk` first, and then the output is inspected, either through `unzip` for zip-based formats or
// by its leading bytes and text. Set-up needs Pandoc and LibreOffice to be present, and PDF tests
// also depend on the environment variables the fixture holds.
constexpr const char* kOk = R"({"ok":true})";

// A 1x1 PNG: an image the sources name by a relative path, found only through the resource path.
const std::string kPixel(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00"
    "\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63"
    "\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae"
    "\x42\x60\x82",
    69);

// A missing program or a non-zero exit records a failure but does not stop the test, since gtest's
// fatal assertions cannot be used in a function that returns a value. The caller then gets an
// empty string, or whatever the failed program printed.
std::string run(const std::string& program, const std::vector<std::string>& arguments) {
    const auto found = orvanel::atelier::find_program(program);
    EXPECT_TRUE(found) << program << " is not installed";
    if (!found)
        return {};
    const auto output =
        orvanel::atelier::run_program(found->string(), arguments, std::chrono::seconds(60));
    EXPECT_TRUE(output && output->exit_code == 0) << program;
    return output ? output->standard_output : std::string();
}

// Splits the listing, one name a line, and keeps the archive's own order, so `front()` is the
// first stored member. "a\nb\n" gives "a" (start 0, end 1) and "b" (start 2, end 3); start is then
// 4, the size, and the loop ends without an empty last entry. A failed `unzip` that printed
// nothing gives an empty vector.
std::vector<std::string> zip_entries(const fs::path& file) {
    std::vector<std::string> entries;
    std::string listing = run("unzip", {"-Z1", file.string()});
    for (std::size_t start = 0; start < listing.size();) {
        const auto end = listing.find('\n', start);
        // When no newline is left, `end` is `npos` and the oversized count is cut to the rest of
        // the text.
        entries.push_back(listing.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return entries;
}

// `-p` prints the member's bytes and nothing else, so callers can compare the result exactly.
// `unzip` reads the member name as a pattern: a name with brackets, such as "[Content_Types].xml",
// would not match itself.
std::string zip_member(const fs::path& file, const std::string& member) {
    return run("unzip", {"-p", file.string(), member});
}

// A prefix is enough for folders like "word/media/", where the name given to the image inside is
// not fixed.
bool has_entry(const std::vector<std::string>& entries, std::string_view prefix) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& e) { return e.starts_with(prefix); });
}

class RealConversion : public orvanel::test::TempFolderTest {
  protected:
    // A fatal failure here makes gtest skip the test body, so a computer without the tools reports
    // that instead of a string of failed conversions.
    void SetUp() override {
        ASSERT_TRUE(orvanel::atelier::find_tool_program("pandoc")) << "pandoc is not installed";
        ASSERT_TRUE(orvanel::atelier::find_tool_program("libreoffice"))
            << "libreoffice is not installed";
        // The `tmpdir` member has already set TMPDIR during construction, but that only names the
        // folder. It has to exist before the first program runs.
        fs::create_directories(root / "tmp");
        write_file(root / "notes/notes.md",
                   "# Rapport\n\nBonjour le *monde*.\n\n![un point](point.png)\n");
        write_file(root / "notes/point.png", kPixel);
        write_file(root / "notes/annexe.txt", "Annexe en texte simple.\n");
        // Pandoc does not create the folder of its `-o` file, so this comes before the two runs
        // below.
        fs::create_directories(root / "models");
        run("pandoc", {"-o", (root / "models/modele.docx").string(), "--print-default-data-file",
                       "reference.docx"});
        run("pandoc", {"-o", (root / "models/modele.odt").string(), "--print-default-data-file",
                       "reference.odt"});
        // One recursive pick covers the sources, the references and the output folder, which all
        // lie under `root`.
        ASSERT_TRUE(scope.add_pick(root, PickKind::folder_recursive));
    }

    // Returns the job's answer as it is: `kOk` or the failure's text. Paths are relative to
    // `root`, and the two sources go in a fixed order, the Markdown file first.
    std::string convert(const std::string& output, const std::string& format,
                        const std::string& reference = {}) {
        Json r = Json::object();
        r["sources"] =
            Json::array({(root / "notes/notes.md").string(), (root / "notes/annexe.txt").string()});
        r["output"] = (root / output).string();
        r["format"] = format;
        // The key is left out when there is no reference: `root / ""` would name the root folder
        // itself.
        if (!reference.empty())
            r["reference"] = (root / reference).string();
        return orvanel::atelier::run_job("convert", orvanel::to_json_text(r), false,
                                         scope.folder_check());
    }

    // Tests run side by side in separate processes; each gets an office profile of its own.
    orvanel::test::ScopedEnv tmpdir{"TMPDIR", (temp.path() / "tmp").string()};
    // With this variable unset the office profile lands under TMPDIR, where PdfWithoutReference
    // looks for it.
    orvanel::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", std::nullopt};
    FolderScope scope;
};

TEST_F(RealConversion, Docx) {
    ASSERT_EQ(convert("out/rapport.docx", "docx"), kOk);
    const auto entries = zip_entries(root / "out/rapport.docx");
    EXPECT_TRUE(has_entry(entries, "[Content_Types].xml"));
    EXPECT_TRUE(has_entry(entries, "word/document.xml"));
    EXPECT_TRUE(has_entry(entries, "word/media/")) << "the image beside the source";
    const std::string body = zip_member(root / "out/rapport.docx", "word/document.xml");
    EXPECT_NE(body.find("Bonjour le"), std::string::npos);
    // This sentence comes from the second source, so both files were joined into one document.
    EXPECT_NE(body.find("Annexe en texte simple."), std::string::npos);
    EXPECT_EQ(orvanel::test::folder_names(root / "out"), std::vector<std::string>{"rapport.docx"});
}

TEST_F(RealConversion, Odt) {
    ASSERT_EQ(convert("out/rapport.odt", "odt"), kOk);
    const auto entries = zip_entries(root / "out/rapport.odt");
    // Must be fatal: `front()` on an empty vector is undefined.
    ASSERT_FALSE(entries.empty());
    // The OpenDocument package format wants this member first in the archive, so its position is
    // checked and not just its presence.
    EXPECT_EQ(entries.front(), "mimetype");
    EXPECT_EQ(zip_member(root / "out/rapport.odt", "mimetype"),
              "application/vnd.oasis.opendocument.text");
    EXPECT_TRUE(has_entry(entries, "content.xml"));
    EXPECT_TRUE(has_entry(entries, "Pictures/")) << "the image beside the source";
    EXPECT_NE(zip_member(root / "out/rapport.odt", "content.xml").find("Bonjour le"),
              std::string::npos);
}

TEST_F(RealConversion, HtmlIsAStandaloneDocument) {
    ASSERT_EQ(convert("out/rapport.html", "html"), kOk);
    const std::string page = read_file(root / "out/rapport.html");
    // Without its standalone mode Pandoc writes only the body's fragment, with no doctype, head or
    // title.
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page.substr(0, 100);
    for (const char* part : {"<html", "<head>", "<meta charset=\"utf-8\"", "<title>", "<body>",
                             "Bonjour le <em>monde</em>", "</html>"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
}

TEST_F(RealConversion, Epub) {
    ASSERT_EQ(convert("out/rapport.epub", "epub"), kOk);
    const auto entries = zip_entries(root / "out/rapport.epub");
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), "mimetype");
    EXPECT_EQ(zip_member(root / "out/rapport.epub", "mimetype"), "application/epub+zip");
    EXPECT_TRUE(has_entry(entries, "META-INF/container.xml"));
}

TEST_F(RealConversion, DocxAndOdtWithAReferenceDocument) {
    ASSERT_EQ(convert("out/rapport.docx", "docx", "models/modele.docx"), kOk);
    EXPECT_TRUE(has_entry(zip_entries(root / "out/rapport.docx"), "word/document.xml"));
    ASSERT_EQ(convert("out/rapport.odt", "odt", "models/modele.odt"), kOk);
    EXPECT_TRUE(has_entry(zip_entries(root / "out/rapport.odt"), "content.xml"));
}

TEST_F(RealConversion, PdfWithoutReference) {
    ASSERT_EQ(convert("out/rapport.pdf", "pdf"), kOk);
    const std::string pdf = read_file(root / "out/rapport.pdf");
    EXPECT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 20);
    EXPECT_EQ(orvanel::test::folder_names(root / "out"), std::vector<std::string>{"rapport.pdf"})
        << "the intermediate document is gone";
    // The folder name ends in the effective user id: for id 1000 it is
    // "orvanel-atelier-office-1000".
    const fs::path profile = root / ("tmp/orvanel-atelier-office-" + std::to_string(::geteuid()));
    EXPECT_TRUE(fs::is_directory(profile / "user")) << "the office keeps its private profile";
}

TEST_F(RealConversion, PdfWithAReferenceDocument) {
    for (const char* reference : {"models/modele.docx", "models/modele.odt"}) {
        // Clears the first round's PDF, so the second round cannot pass on an old file.
        fs::remove_all(root / "out");
        ASSERT_EQ(convert("out/rapport.pdf", "pdf", reference), kOk) << reference;
        EXPECT_TRUE(read_file(root / "out/rapport.pdf").starts_with("%PDF-"));
        EXPECT_EQ(orvanel::test::folder_names(root / "out"),
                  std::vector<std::string>{"rapport.pdf"});
    }
}

TEST_F(RealConversion, PdfConversionsAtTheSameTimeAllSucceed) {
    // Sized before the threads start: each thread writes its own element and the vector never
    // reallocates. `i` is captured by value because the loop goes on changing it.
    std::vector<std::string> answers(3);
    std::vector<std::thread> jobs;
    for (std::size_t i = 0; i < answers.size(); ++i)
        jobs.emplace_back(
            [&, i] { answers[i] = convert("out/r" + std::to_string(i) + ".pdf", "pdf"); });
    // The answers may be read only after these joins.
    for (auto& job : jobs)
        job.join();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(answers[i], kOk) << i;
        EXPECT_TRUE(read_file(root / ("out/r" + std::to_string(i) + ".pdf")).starts_with("%PDF-"));
    }
    EXPECT_EQ(orvanel::test::folder_names(root / "out"),
              (std::vector<std::string>{"r0.pdf", "r1.pdf", "r2.pdf"}));
}

TEST_F(RealConversion, PdfConversionsOfTwoProcessesAtOnceBothSucceed) {
    // The window and a terminal run share the user's office profile; each process is on its own.
    const fs::path program = fs::path(OV_BINARY_DIR) / "orvanel-atelier";
    std::vector<orvanel::atelier::RunResult> runs(2);
    std::vector<std::thread> processes;
    for (std::size_t i = 0; i < runs.size(); ++i)
        processes.emplace_back([&, i] {
            Json r = Json::object();
            r["source"] = (root / "notes/notes.md").string();
            r["output"] = (root / ("out/p" + std::to_string(i) + ".pdf")).string();
            r["format"] = "pdf";
            // The fixture's `scope` exists only in this process, so the started program is given
            // the folder through `--allow`.
            runs[i] = orvanel::atelier::run_program(
                program.string(),
                {"--allow", root.string(), "atelier_convert", orvanel::to_json_text(r)},
                std::chrono::seconds(300));
        });
    for (auto& process : processes)
        process.join();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]) << runs[i].error();
        // The program ends its answer with a newline, which is why `kOk` does not fit here.
        EXPECT_EQ(runs[i]->standard_output, "{\"ok\":true}\n") << i;
        EXPECT_TRUE(read_file(root / ("out/p" + std::to_string(i) + ".pdf")).starts_with("%PDF-"));
    }
    EXPECT_EQ(orvanel::test::folder_names(root / "out"),
              (std::vector<std::string>{"p0.pdf", "p1.pdf"}));
}

TEST_F(RealConversion, PandocsOwnFailureIsTheAnswer) {
    // The name promises a docx, but the text is no zip archive, so Pandoc fails while reading the
    // reference.
    write_file(root / "models/broken.docx", "not a zip file");
    const std::string answer = convert("out/rapport.pdf", "pdf", "models/broken.docx");
    EXPECT_NE(answer.find("central directory"), std::string::npos) << answer;
    EXPECT_EQ(orvanel::test::folder_names(root / "out"), std::vector<std::string>{})
        << "no intermediate document and no output";
}

TEST_F(RealConversion, SixtySources) {
    // Built by hand because `convert` always sends the same two sources.
    Json r = Json::object();
    r["sources"] = Json::array();
    for (int i = 0; i < 60; ++i) {
        const fs::path source = root / "many" / ("part-" + std::to_string(i) + ".md");
        write_file(source, "Part number " + std::to_string(i) + ".\n");
        r["sources"].push_back(source.string());
    }
    r["output"] = (root / "out/all.docx").string();
    r["format"] = "docx";
    ASSERT_EQ(
        orvanel::atelier::run_job("convert", orvanel::to_json_text(r), false, scope.folder_check()),
        kOk);
    const std::string body = zip_member(root / "out/all.docx", "word/document.xml");
    // The first and last parts stand for the whole list. The full stop keeps the match exact:
    // "Part number 5." is not found in "Part number 59."
    EXPECT_NE(body.find("Part number 0."), std::string::npos);
    EXPECT_NE(body.find("Part number 59."), std::string::npos);
}

}  // namespace
