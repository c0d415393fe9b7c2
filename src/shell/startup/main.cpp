// The process entry: no argument of its own is read.
#include "shell/startup/build_settings.h"
#include "shell/startup/run_shell.h"

int main() {
    orvanel::shell::run_shell(orvanel::shell::build_settings());
}
