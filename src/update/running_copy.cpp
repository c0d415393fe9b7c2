#include "update/running_copy.h"

#include <cstdlib>
#include <system_error>

namespace orvanel::update {

namespace {

std::filesystem::path this_program() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace

RunningCopy running_copy_of(std::string_view build_kind, const char* appimage) {
    if (build_kind == "deb")
        return {PackageKind::deb, this_program()};
    if (build_kind == "rpm")
        return {PackageKind::rpm, this_program()};
    if (build_kind == "appimage") {
        std::filesystem::path file = appimage != nullptr ? appimage : "";
        std::error_code error;
        if (!file.is_absolute() || !std::filesystem::is_regular_file(file, error))
            file.clear();
        return {PackageKind::appimage, file};
    }
    return {PackageKind::unknown, this_program()};
}

RunningCopy running_copy() {
    return running_copy_of(OV_PACKAGE_KIND, std::getenv("APPIMAGE"));
}

std::string_view bundle_type(PackageKind kind) {
    switch (kind) {
        case PackageKind::deb:
            return "deb";
        case PackageKind::rpm:
            return "rpm";
        case PackageKind::appimage:
            return "appimage";
        case PackageKind::unknown:
            break;
    }
    return "";
}

}  // namespace orvanel::update
