// The program as the start-up benchmark runs it: the product's start-up with the phases of its
// window reported on standard output (page_phases.h).
#include "page_phases.h"
#include "shell/startup/build_settings.h"
#include "shell/startup/run_shell.h"
#include "shell/window/app.h"
#include "shell/window/main_window.h"

int main() {
    bench_phases::report("main");
    orvanel::shell::run_shell(
        orvanel::shell::build_settings(),
        [](orvanel::shell::App& app) {
            bench_phases::report("setup");
            orvanel::shell::MainWindow* window = app.window();
            bench_phases::watch(window->gtk_window(), window->web_view());
        },
        [](std::string_view step) { bench_phases::report(std::string(step)); });
}
