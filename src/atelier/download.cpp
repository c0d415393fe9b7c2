#include "atelier/operations.h"

namespace orvanel::atelier {

// Not built yet: the "download" kind lands with its own change.
std::string download_operation(std::string_view /*request*/,
                               const FolderCheck& /*folder_allowed*/) {
    return error_result("job failed");
}

}  // namespace orvanel::atelier
