// fs:read_dir of a folder of 100,000 entries (files, folders, links to entries beside them and
// links that lead nowhere) against `ls -l` of the same folder, run as a program with its output
// to /dev/null. The two alternate in one loop so that the load of the machine weighs on both
// alike; the figure is the ratio of the medians. The listing is timed up to its answer's text, as
// it leaves for the page, once with the folder picked with all below it and once with its entries.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "atelier/atelier.h"
#include "shell/facilities/fs_commands.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using orvanel::scope::PickKind;

constexpr int kEntries = 100'000;
constexpr int kRounds = 9;

// Nine files in ten, then folders, links to files beside them and links that lead nowhere.
void fill(const fs::path& folder) {
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "entry-" + std::to_string(i * 7919 % kEntries);
        const fs::path path = folder / name;
        if (i % 100 < 90) {
            if (!std::ofstream(path))
                std::abort();
        } else if (i % 100 < 97) {
            fs::create_directory(path);
        } else if (i % 100 < 99) {
            fs::create_symlink("entry-0", path);
        } else {
            fs::create_symlink("nowhere", path);
        }
    }
}

double ls_ms(const fs::path& folder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string where = folder.string();
    char* argv[] = {const_cast<char*>("ls"), const_cast<char*>("-l"),
                    const_cast<char*>(where.c_str()), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double read_dir_ms(const fs::path& folder, const orvanel::scope::FolderCheck& allowed,
                   std::size_t& answer_size) {
    const auto start = Clock::now();
    const auto reply =
        orvanel::shell::run_fs_command({"fs:read_dir", {{"path", folder.string()}}, {}}, allowed);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!reply.ok())
        return -1;
    answer_size = reply.body.size();
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    orvanel::test::TempDir temp;
    const fs::path folder = fs::canonical(temp.path()) / "many";
    fs::create_directory(folder);
    fill(folder);

    const struct {
        const char* label;
        PickKind kind;
    } picks[] = {{"picked with all below", PickKind::folder_recursive},
                 {"picked with its entries", PickKind::folder_children}};
    for (const auto& pick : picks) {
        orvanel::scope::FolderScope scope;
        if (!scope.add_pick(folder, pick.kind))
            return 1;
        const auto allowed = scope.folder_check();
        std::vector<double> ls;
        std::vector<double> listing;
        std::size_t answer_size = 0;
        // The first round warms the caches of both and is not counted.
        for (int round = 0; round <= kRounds; ++round) {
            const double ls_took = ls_ms(folder);
            const double listing_took = read_dir_ms(folder, allowed, answer_size);
            if (ls_took < 0 || listing_took < 0) {
                std::fprintf(stderr, "a run failed (ls -l: %.0f, fs:read_dir: %.0f)\n", ls_took,
                             listing_took);
                return 1;
            }
            if (round > 0) {
                ls.push_back(ls_took);
                listing.push_back(listing_took);
            }
        }
        const double ls_median = median(ls);
        const double listing_median = median(listing);
        std::printf("%d entries, %s (answer %zu bytes)\n", kEntries, pick.label, answer_size);
        std::printf("  ls -l        median %7.1f ms  (%.1f-%.1f)\n", ls_median,
                    *std::ranges::min_element(ls), *std::ranges::max_element(ls));
        std::printf("  fs:read_dir  median %7.1f ms  (%.1f-%.1f)\n", listing_median,
                    *std::ranges::min_element(listing), *std::ranges::max_element(listing));
        std::printf("  ratio               %7.2fx (target <= 1.00x)\n", listing_median / ls_median);
    }
    return 0;
}
