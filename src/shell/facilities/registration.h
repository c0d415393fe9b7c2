// The facilities the window layer switches on, in their order.
#pragma once

#include "shell/window/app.h"

namespace orvanel::shell {

// Registers the facilities that start with the application, in this order: opener, dialog,
// file system, persisted scope. The updater is the setup hook's first step.
void register_facilities(AppBuilder& builder);

// The command handler that knows the six atelier commands.
CommandHandler atelier_commands();

}  // namespace orvanel::shell
