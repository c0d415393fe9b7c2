// A write that ends before all its bytes came: the page leaves, reloads or the window closes
// while a large fs:write_file is on its way. The file stays exactly as it was, and nothing of the
// write is left beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "harness.h"
#include "ipc_pages.h"
#include "support/temp_dir.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kOldSize = 8u << 20;
constexpr std::size_t kNewSize = 512u << 20;

// The size of a file the program has open in `folder`: the new content on its way, whether it
// has a name yet or not.
std::optional<std::uintmax_t> content_on_its_way(pid_t pid, const fs::path& folder) {
    std::error_code error;
    const fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with(folder.string() + "/")) {
            continue;
        }
        const auto size = fs::file_size(entry.path(), error);
        if (!error) {
            return size;
        }
    }
    return std::nullopt;
}

struct Ending {
    std::string name;
    std::string action;  // what the page does once told to go; empty: the window is closed
    bool append;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class InterruptedWrite : public ::testing::TestWithParam<Ending> {};

TEST_P(InterruptedWrite, LeavesTheFileAsItWasAndNothingBeside) {
    const Ending& ending = GetParam();
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    const fs::path file = work / "target.bin";
    const std::string old(kOldSize, 'o');
    test::write_file(file, old);
    TestSite site;
    // A reload shows the same page again, which then only says so.
    site.page("/chat", std::string(kCallHelper) +
                           "if (sessionStorage.getItem('wrote')) { report('back', true); } else {"
                           "  sessionStorage.setItem('wrote', '1');"
                           "  call('write', 'fs:write_file', {path: " +
                           js(file.string()) + ", append: " + (ending.append ? "true" : "false") +
                           ", data: new Uint8Array(" + std::to_string(kNewSize) +
                           ").fill(110)});"
                           "  (function poll() { fetch('/go').then((reply) => {"
                           "    if (!reply.ok) { setTimeout(poll, 20); return; }" +
                           ending.action +
                           "; }); })();"
                           "}");
    site.page("/away", "report('back', true);");
    Program program(desktop, kTestCopy);

    // Well under way: more than a few pieces written, far from all.
    std::uintmax_t seen = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            seen = content_on_its_way(program.pid(), work).value_or(0);
            return seen > (kOldSize + (32u << 20));
        },
        60s))
        << program.error_output();
    if (ending.action.empty()) {
        auto window = wait_program_window(program.pid());
        ASSERT_TRUE(window);
        close_window(*window);
        ASSERT_TRUE(program.wait_exit(60s)) << "the window did not close";
    } else {
        site.page("/go", "");
        ASSERT_TRUE(site.wait_report("back", 60s)) << program.error_output();
        // The call ends with the page that made it, and its file with it.
        EXPECT_TRUE(
            wait_until([&] { return !content_on_its_way(program.pid(), work).has_value(); }, 60s));
    }

    std::cout << ending.name << ": " << (seen >> 20) << " MiB of the new content were written\n";
    EXPECT_TRUE(site.reports("write").empty())
        << "the write finished: " << site.reports("write")[0];
    EXPECT_EQ(test::names_in(work), std::vector<std::string>{"target.bin"});
    EXPECT_TRUE(test::read_file(file) == old) << "the file changed";
}

INSTANTIATE_TEST_SUITE_P(Endings, InterruptedWrite,
                         ::testing::Values(Ending{"navigation", "location.href = '/away'", false},
                                           Ending{"reload", "location.reload()", true},
                                           Ending{"closed_window", "", false}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace orvanel::e2e
