// The process entry: no argument of its own is read.
#include "shell/build_settings.h"
#include "shell/run_shell.h"

int main() {
    orvanel::shell::run_shell(orvanel::shell::build_settings());
}
