#include "ipc_pages.h"

#include <cstdlib>
#include <fstream>

namespace orvanel::e2e {
namespace fs = std::filesystem;

fs::path picked_folder(const ScratchDesktop& desktop, const std::string& name) {
    fs::path folder = fs::canonical(desktop.root()) / name;
    fs::create_directories(folder);
    fs::path store = desktop.root() / "data/com.orvanel.app/folder-scope.json";
    fs::create_directories(store.parent_path());
    std::ofstream(store) << to_json_text(
        {{"picks", {{{"kind", "recursive"}, {"path", folder.string()}}}}, {"version", 1}});
    return folder;
}

MarkingGit::MarkingGit(const ScratchDesktop& desktop)
    : program_(desktop.root() / "bin" / "git"), marks_(desktop.root() / "git-runs") {
    fs::create_directories(program_.parent_path());
    std::ofstream(program_) << "#!/bin/sh\necho run >> '" << marks_.string()
                            << "'\ntest \"$1\" = --version && echo 'git version 9.9'\n";
    fs::permissions(program_, fs::perms::owner_all);
}

std::vector<std::string> MarkingGit::environment() const {
    const char* path = std::getenv("PATH");
    return {"PATH=" + program_.parent_path().string() + ":" + (path ? path : "/usr/bin:/bin")};
}

int MarkingGit::runs() const {
    std::ifstream in(marks_);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

}  // namespace orvanel::e2e
