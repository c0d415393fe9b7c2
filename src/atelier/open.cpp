#include "atelier/operations.h"

namespace orvanel::atelier {

// Not built yet: the "open" kind lands with its own change.
std::string open_operation(std::string_view /*request*/, const FolderCheck& /*folder_allowed*/) {
    return error_result("job failed");
}

}  // namespace orvanel::atelier
