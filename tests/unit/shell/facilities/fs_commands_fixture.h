// The file commands' tests: a picked folder beside folders that were not picked.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scope/folder_scope.h"
#include "shell/facilities/fs_commands.h"
#include "support/body_reader.h"
#include "support/temp_dir.h"

namespace orvanel::shell {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

// A picked folder beside folders that were not picked.
class FsCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::canonical(temp.path());
        write_file(root / "picked/a.txt", "alpha");
        write_file(root / "picked/.hidden/.env", "secret=1");
        write_file(root / "outside/b.txt", "beta");
        ASSERT_TRUE(scope.add_pick(root / "picked", scope::PickKind::folder_recursive));
    }

    IpcReply run(const std::string& command, Json args, std::string data = {}) {
        return run_fs_command({"fs:" + command, std::move(args), test::body_of(std::move(data))},
                              scope.folder_check());
    }
    IpcReply run_on(const std::string& command, const fs::path& path, Json more = Json::object()) {
        more["path"] = path.string();
        return run(command, std::move(more));
    }

    TempDir temp;
    fs::path root;
    scope::FolderScope scope;
};

inline constexpr const char* kOutside = "outside the folders you opened";

// Every file below a folder, by its path relative to the folder: what a command changed.
inline std::vector<std::string> tree_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orvanel::shell
