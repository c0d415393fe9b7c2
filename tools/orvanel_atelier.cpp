// orvanel-atelier: runs one atelier command from a terminal, through the same job pool and job
// runner as the window, and prints its answer.
//
//   orvanel-atelier [--allow PATH]... COMMAND [REQUEST]
#include <cstdio>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "atelier/atelier.h"

namespace {

constexpr std::string_view kUsage =
    "usage: orvanel-atelier [--allow PATH]... COMMAND [REQUEST]\n"
    "  COMMAND  atelier_detect, atelier_install, atelier_open, atelier_convert,\n"
    "           atelier_download or atelier_relay\n"
    "  REQUEST  the command's request text (JSON); empty when left out\n"
    "  --allow  adds PATH and everything below it to this run's folder scope\n";

int usage_error(std::string_view message) {
    std::cerr << "orvanel-atelier: " << message << "\n" << kUsage;
    return 2;
}

bool inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto [folder_end, path_it] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return folder_end == folder.end();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> allowed;
    std::vector<std::string_view> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--allow") {
            if (i + 1 >= argc)
                return usage_error("--allow needs a path");
            std::error_code error;
            auto canonical = std::filesystem::canonical(argv[++i], error);
            if (error)
                return usage_error(std::string(argv[i]) + ": " + error.message());
            allowed.push_back(std::move(canonical));
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return usage_error("expected COMMAND [REQUEST]");
    const std::string_view command = positional[0];
    if (!orvanel::atelier::is_atelier_command(command))
        return usage_error("unknown command " + std::string(command));

    auto folder_allowed = [allowed](const std::filesystem::path& path) {
        for (const auto& folder : allowed)
            if (inside(path, folder))
                return true;
        return false;
    };
    std::promise<std::string> answer;
    auto future = answer.get_future();
    orvanel::atelier::run_command(
        command, std::string(positional.size() > 1 ? positional[1] : ""), folder_allowed,
        [&answer](std::string text) { answer.set_value(std::move(text)); });
    std::cout << future.get() << '\n' << std::flush;
    return 0;
}
