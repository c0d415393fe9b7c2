// The development copy's entry: the site's origin comes from the one argument, and the engine's
// web inspector is on. Built for the site's authors; never packaged or shipped.
#include <cstdio>
#include <string>

#include "shell/startup/build_settings.h"
#include "shell/startup/development_origin.h"
#include "shell/startup/run_shell.h"

namespace {

constexpr const char* kUsage =
    "usage: orvanel-dev ORIGIN\n"
    "  ORIGIN  the site's origin, http or https with host and port (http://127.0.0.1:8080)\n";

int usage_error(const std::string& message) {
    std::fprintf(stderr, "orvanel-dev: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return usage_error(argc < 2 ? "the origin is missing" : "one argument only: the origin");
    }
    // Outlives run_shell, which never returns: the settings only borrow the text.
    static std::string origin;
    auto checked = orvanel::shell::development_origin(argv[1]);
    if (!checked) {
        return usage_error(checked.error());
    }
    origin = std::move(*checked);
    orvanel::shell::BuildSettings settings = orvanel::shell::build_settings();
    settings.shell_origin = origin;
    settings.development = true;
    orvanel::shell::run_shell(settings);
}
