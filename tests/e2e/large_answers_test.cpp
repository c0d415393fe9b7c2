// Files read whole that are larger than one piece come to the page in pieces: the page gets them
// exactly, as bytes or as text (a character cut between two pieces included), and writes them
// back just as exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "harness.h"
#include "ipc_pages.h"
#include "support/temp_dir.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

TEST(LargeAnswers, AFileOfManyPiecesReadsAndWritesBackExactly) {
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (3u << 20) + 17; ++i) {
        bytes += static_cast<char>((i * 7 + i / 256) % 256);
    }
    // One- to four-byte characters, so that pieces of 1 MiB end inside some, and one invalid
    // byte, which the text read turns into U+FFFD.
    std::string text;
    while (text.size() < (3u << 20)) {
        text += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    }
    text.insert(text.size() / 20 * 10, "\xff");  // between two characters
    test::write_file(work / "data.bin", bytes);
    test::write_file(work / "text.txt", text);
    TestSite site;
    site.page("/chat",
              std::string(kCallHelper) +
                  "const ipc = window.__ovIpc;"
                  "(async () => {"
                  "  const data = await ipc.invoke('fs:read_file', {path: " +
                  js((work / "data.bin").string()) +
                  "});"
                  "  await ipc.invoke('fs:write_file', {path: " +
                  js((work / "data.copy").string()) +
                  ", data: data});"
                  "  const text = await ipc.invoke('fs:read_text_file', {path: " +
                  js((work / "text.txt").string()) +
                  "});"
                  "  await ipc.invoke('fs:write_text_file', {path: " +
                  js((work / "text.copy").string()) +
                  ", text: text});"
                  "  report('done', {bytes: data instanceof Uint8Array, text: typeof text});"
                  "})().catch((error) => report('done', {error: String(error.message)}));");
    Program program(desktop, kTestCopy);

    auto done = site.wait_report("done", 60s);
    ASSERT_TRUE(done) << program.error_output();
    EXPECT_EQ(*done, Json({{"bytes", true}, {"text", "string"}}));
    EXPECT_TRUE(test::read_file(work / "data.copy") == bytes);
    std::string replaced = text;
    replaced.replace(replaced.find('\xff'), 1, "\xef\xbf\xbd");
    EXPECT_TRUE(test::read_file(work / "text.copy") == replaced);
}

}  // namespace
}  // namespace orvanel::e2e
