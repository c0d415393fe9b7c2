// orvanel-atelier: runs one atelier command from a terminal, through the same job pool and job
// runner as the window, and prints its answer.
//
//   orvanel-atelier [--allow PATH]... COMMAND [REQUEST]
#include <future>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "atelier/atelier.h"
#include "system/environment.h"
#include "system/path_text.h"

namespace {

constexpr std::string_view kUsage =
    "usage: orvanel-atelier [--allow PATH]... COMMAND [REQUEST]\n"
    "  COMMAND  atelier_detect, atelier_install, atelier_open, atelier_convert,\n"
    "           atelier_download or atelier_relay\n"
    "  REQUEST  the command's request text (JSON); empty when left out\n"
    "  --allow  adds PATH and everything below it to this run's folder scope\n";

// Returns the exit status, so main can end with the call itself. Usage goes to stderr here, but to
// stdout with status 0 for --help.
int usage_error(std::string_view message) {
    std::cerr << "orvanel-atelier: " << message << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // This run's picks only: a terminal run never changes the window's stored scope.
    orvanel::scope::FolderScope scope;
    const std::vector<std::string> arguments = orvanel::system::program_arguments(argc, argv);
    // These views point into `arguments`, which must stay unchanged while they are in use.
    std::vector<std::string_view> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--allow") {
            if (i + 1 >= arguments.size())
                return usage_error("--allow needs a path");
            // The ++i consumes the path, so `--allow /a atelier_open` leaves only atelier_open as
            // positional. Whatever follows --allow is taken as its path, even --help.
            const auto added = scope.add_pick(orvanel::system::path_from_utf8(arguments[++i]),
                                              orvanel::scope::PickKind::folder_recursive);
            if (!added)
                return usage_error(added.error());
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            // An unrecognised option lands here too: `--foo` alone is later refused as an unknown
            // command.
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2)
        return usage_error("expected COMMAND [REQUEST]");
    const std::string_view command = positional[0];
    if (orvanel::atelier::atelier_command(command) == nullptr)
        return usage_error("unknown command " + std::string(command));

    // The callback refers to this local promise, so main must not return before the answer is set;
    // future.get() below blocks until then. The callback may run only once, as a second set_value
    // throws.
    std::promise<std::string> answer;
    auto future = answer.get_future();
    orvanel::atelier::run_command(
        command, std::string(positional.size() > 1 ? positional[1] : ""), scope.folder_check(),
        [&answer](std::string text) { answer.set_value(std::move(text)); });
    // The status is 0 whatever the answer says, so a calling script has to read the text to learn
    // how the command went.
    std::cout << future.get() << '\n' << std::flush;
    return 0;
}
