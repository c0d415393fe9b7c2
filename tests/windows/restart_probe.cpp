// Stands in for the program in the test releases: when the installer starts it after an
// update, it leaves "<its own file>.started" behind.
#include <windows.h>

#include <fstream>
#include <string>

int main() {
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size())
        return 1;
    path.resize(length);
    std::ofstream marker((path + L".started").c_str());
    marker << "started\n";
    return marker ? 0 : 1;
}
