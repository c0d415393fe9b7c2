// Drives the updater's Windows install for update-installers (run under wine):
//
//   update_installer install msi|nsis PROGRAM PACKAGE SIGNATURE PUBLIC_KEY
//       verifies PACKAGE against SIGNATURE (the base64 text of a .minisig file, as a manifest
//       carries it) and PUBLIC_KEY (a file holding the
//       key in the form of the build setting), as the running copy PROGRAM (a file name in the
//       install folder) would, and starts the installer; prints what happened
//   update_installer install-folder     prints the folder both installers install into
//   update_installer msi-versions CODE  prints the version of each installed MSI product of
//                                       the upgrade code CODE, one a line
#include <windows.h>
// After windows.h, which it needs.
#include <msi.h>

#include <cstdlib>
#include <iostream>

#include "support/temp_dir.h"
#include "update/install.h"
#include "update/minisign.h"

namespace {

using orvanel::test::read_file;

// A file of one line of text, without its line end.
std::string read_line(const std::string& path) {
    std::string text = read_file(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::filesystem::path install_folder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    return std::filesystem::path(local != nullptr ? local : L"") / "Programs" / "Orvanel";
}

// What the updater does with a downloaded release once the user said "Restart": verify it
// against the release key, then install it as the running copy was installed.
int install(const std::string& kind, const std::string& program, const std::string& package,
            const std::string& signature, const std::string& public_key) {
    using namespace orvanel::update;
    const auto key = read_public_key(read_line(public_key));
    if (!key) {
        std::cout << "refused: " << key.error() << "\n";
        return 1;
    }
    const std::string bytes = read_file(package);
    const std::string signature_text = read_line(signature);
    if (auto verified = verify_package(bytes, signature_text, *key); !verified) {
        std::cout << "refused: " << verified.error() << "\n";
        return 1;
    }
    const RunningCopy copy{kind == "msi" ? PackageKind::msi : PackageKind::nsis,
                           install_folder() / program};
    if (auto installed = install_package(copy, bytes, signature_text); !installed) {
        std::cout << "refused: " << installed.error() << "\n";
        return 1;
    }
    std::cout << "installer started\n";
    return 0;
}

int msi_versions(const std::string& upgrade_code) {
    const std::wstring code(upgrade_code.begin(), upgrade_code.end());
    wchar_t product[39];
    for (DWORD index = 0; MsiEnumRelatedProductsW(code.c_str(), 0, index, product) == ERROR_SUCCESS;
         ++index) {
        wchar_t version[64];
        DWORD length = 64;
        if (MsiGetProductInfoW(product, INSTALLPROPERTY_VERSIONSTRING, version, &length) !=
            ERROR_SUCCESS) {
            return 1;
        }
        std::wcout << version << L"\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 6 && args[0] == "install" && (args[1] == "msi" || args[1] == "nsis"))
        return install(args[1], args[2], args[3], args[4], args[5]);
    if (args.size() == 1 && args[0] == "install-folder") {
        std::wcout << install_folder().wstring() << L"\n";
        return 0;
    }
    if (args.size() == 2 && args[0] == "msi-versions")
        return msi_versions(args[1]);
    std::cerr << "usage: update_installer install msi|nsis PROGRAM PACKAGE SIGNATURE PUBLIC_KEY\n"
                 "       update_installer install-folder | msi-versions CODE\n";
    return 2;
}
