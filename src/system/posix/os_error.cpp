#include "system/os_error.h"

#include <cerrno>
#include <system_error>

namespace orvanel::system {

std::string os_error_text(int error) {
    // errno values belong to the generic category; the system category is the OS's own codes,
    // which differ from errno on some systems.
    return std::generic_category().message(error);
}

std::error_code last_os_error() {
    return {errno, std::generic_category()};
}

}  // namespace orvanel::system
