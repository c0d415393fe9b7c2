// The file contents of a call that carries bytes: read only after the command's own checks passed,
// and streamed to the file piece by piece rather than held whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/facilities/fs_commands.h"
#include "support/temp_dir.h"

namespace orvanel::shell {
namespace {

namespace fs = std::filesystem;

// A body of `size` bytes of 'b' that counts how often it was read and the largest piece asked.
struct CountingBody {
    std::size_t size = 0;
    std::size_t given = 0;
    int reads = 0;

    BodyReader reader() {
        return [this](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
            ++reads;
            std::size_t count = std::min(buffer.size(), size - given);
            std::fill_n(buffer.data(), count, 'b');
            given += count;
            return count;
        };
    }
};

class IpcBody : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::canonical(temp.path());
        fs::create_directories(root / "picked");
        fs::create_directories(root / "outside");
        ASSERT_TRUE(scope.add_pick(root / "picked", scope::PickKind::folder_recursive));
    }

    IpcReply write(const fs::path& path, CountingBody& body) {
        return run_fs_command(
            {.command = "fs:write_file", .args = {{"path", path.string()}}, .body = body.reader()},
            scope.folder_check());
    }

    test::TempDir temp;
    fs::path root;
    scope::FolderScope scope;
};

TEST_F(IpcBody, AWriteOutsideTheScopeNeverReadsItsBody) {
    CountingBody body{.size = 300u * 1024 * 1024};
    IpcReply reply = write(root / "outside/big.bin", body);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "outside the folders you opened");
    EXPECT_EQ(body.reads, 0);
    EXPECT_FALSE(fs::exists(root / "outside/big.bin"));
}

TEST_F(IpcBody, AWriteInsideStreamsTheBodyInPieces) {
    CountingBody body{.size = 5u * 1024 * 1024 + 7};
    IpcReply reply = write(root / "picked/big.bin", body);
    ASSERT_TRUE(reply.ok()) << reply.body;
    EXPECT_EQ(fs::file_size(root / "picked/big.bin"), body.size);
    EXPECT_GT(body.reads, 2);  // never asked for the whole body at once
}

TEST_F(IpcBody, ABodyThatCannotBeReadFailsTheWrite) {
    BodyReader broken = [](std::span<char>) -> std::expected<std::size_t, std::string> {
        return std::unexpected("the call could not be read: gone");
    };
    IpcReply reply = run_fs_command({.command = "fs:write_file",
                                     .args = {{"path", (root / "picked/x.bin").string()}},
                                     .body = broken},
                                    scope.folder_check());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "the call could not be read: gone");
}

// A body that ends before all of it came (the page left, reloaded, stopped sending) leaves the
// file exactly as it was, and nothing of the write beside it, whether it replaced, appended or
// made the file.
TEST_F(IpcBody, AWriteWhoseBodyEndsMidwayLeavesTheFileAsItWas) {
    struct Case {
        std::string name;
        bool existing;
        bool append;
    };
    const Case cases[] = {
        {"replace", true, false},
        {"append", true, true},
        {"new file", false, false},
        {"append to a new file", false, true},
    };
    const std::string old(3u * 1024 * 1024 + 5, 'o');
    for (const Case& c : cases) {
        const fs::path file = root / "picked/kept.bin";
        fs::remove(file);
        if (c.existing) {
            test::write_file(file, old);
        }
        std::size_t given = 0;
        BodyReader ends =
            [&given](std::span<char> buffer) -> std::expected<std::size_t, std::string> {
            if (given >= 2u * 1024 * 1024) {
                return std::unexpected("the call could not be read: the call ended");
            }
            std::fill_n(buffer.data(), buffer.size(), 'n');
            given += buffer.size();
            return buffer.size();
        };
        IpcReply reply = run_fs_command({.command = "fs:write_file",
                                         .args = {{"path", file.string()}, {"append", c.append}},
                                         .body = ends},
                                        scope.folder_check());
        EXPECT_EQ(reply.body, "the call could not be read: the call ended") << c.name;
        EXPECT_GE(given, 2u * 1024 * 1024) << c.name;
        if (c.existing) {
            EXPECT_EQ(test::read_file(file), old) << c.name;
            EXPECT_EQ(test::names_in(root / "picked"), std::vector<std::string>{"kept.bin"})
                << c.name;
        } else {
            EXPECT_TRUE(test::names_in(root / "picked").empty()) << c.name;
        }
    }
}

}  // namespace
}  // namespace orvanel::shell
