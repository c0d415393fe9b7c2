// The facilities that reach files: the file-system commands with the run-time folder scope, the
// scope kept across runs, and the path functions every page may be granted.
#pragma once

#include "shell/window/app.h"

namespace orvanel::shell {

// "fs": an empty folder scope, and the file-system commands that work inside it.
Facility fs_facility();

// "persisted-scope": the folder scope read from the application's data folder, written back
// there after every pick.
Facility persisted_scope_facility();

// The framework's own path functions ("core:path:*").
Result add_path_commands(App& app);

}  // namespace orvanel::shell
