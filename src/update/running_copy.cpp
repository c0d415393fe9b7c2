/*
 * Works out how the running program was packaged and which file it is, which decides how an update
 * is installed. The kind is fixed at build time; for an AppImage the file comes from the
 * environment instead of the program's own path.
 */
#include "update/running_copy.h"

#include <cstdlib>
#include <system_error>

#include "system/program_paths.h"

namespace orvanel::update {

using system::this_program;

RunningCopy running_copy_of(std::string_view build_kind, const char* appimage) {
    if (build_kind == "deb")
        return {PackageKind::deb, this_program()};
    if (build_kind == "rpm")
        return {PackageKind::rpm, this_program()};
    if (build_kind == "msi")
        return {PackageKind::msi, this_program()};
    if (build_kind == "nsis")
        return {PackageKind::nsis, this_program()};
    if (build_kind == "appimage") {
        std::filesystem::path file = appimage != nullptr ? appimage : "";
        // With an error code the file test returns false instead of throwing. An unset, relative
        // or missing file leaves the path empty but the kind appimage, so replace_appimage later
        // fails at its stat call.
        std::error_code error;
        if (!file.is_absolute() || !std::filesystem::is_regular_file(file, error))
            file.clear();
        return {PackageKind::appimage, file};
    }
    return {PackageKind::unknown, this_program()};
}

RunningCopy running_copy() {
    // The AppImage runtime sets APPIMAGE to the path of the AppImage file; getenv gives null
    // elsewhere.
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
        case PackageKind::msi:
            return "msi";
        case PackageKind::nsis:
            return "nsis";
        case PackageKind::unknown:
            break;
    }
    // An unknown kind has no bundle name, so callers must expect empty text.
    return "";
}

// These two installers are given the program's name to start once they are done; the deb, rpm and
// AppImage paths start nothing.
bool installer_restarts(PackageKind kind) {
    return kind == PackageKind::msi || kind == PackageKind::nsis;
}

}  // namespace orvanel::update
