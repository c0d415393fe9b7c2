/*
 * Gives failed privacy checks an error category of their own, kept as one static object because
 * error codes point to their category and compare it by address.
 */
#include "system/private_files.h"

namespace orvanel::system {
namespace {

class NotPrivateCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "private files"; }
    std::string message(int) const override { return "not private to this user"; }
};

}  // namespace

std::error_code not_private() {
    static const NotPrivateCategory category;
    return {1, category};
}

}  // namespace orvanel::system
