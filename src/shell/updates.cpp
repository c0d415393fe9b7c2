#include "shell/updates.h"

namespace orvanel::shell {

// The updater and its thread come with the update channel; until then the program runs
// without update checks, which the setup allows.
Result register_updater(App&) {
    return {};
}

void start_updates(App&, std::string_view) {}

}  // namespace orvanel::shell
