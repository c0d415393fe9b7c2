// A stand-in for the tools the atelier starts on Windows (git.exe, winget, pandoc, soffice.exe,
// an editor), copied under the tool's name. Each run appends its arguments, one a line and then
// an empty line, to "<its own path>.calls"; prints "<its file name> 1.0" (the version line);
// and does a tool's visible work:
//   -o FILE                          writes FILE (pandoc's output);
//   --convert-to pdf --outdir DIR .. writes DIR/<the last argument's stem>.pdf (LibreOffice's).
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string utf8(const std::wstring& text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          length, nullptr, nullptr);
    return bytes;
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring self(MAX_PATH * 4, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    const std::vector<std::wstring> arguments(argv + 1, argv + argc);

    std::string calls;
    for (const auto& argument : arguments)
        calls += utf8(argument) + "\n";
    std::ofstream(fs::path(self + L".calls"), std::ios::binary | std::ios::app) << calls << "\n";

    const std::string version = utf8(fs::path(self).filename().wstring()) + " 1.0\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), version.data(),
                static_cast<DWORD>(version.size()), &written, nullptr);

    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == L"-o")
            write_file(arguments[i + 1], "converted\n");
        if (arguments[i] == L"--outdir")
            write_file(fs::path(arguments[i + 1]) / fs::path(arguments.back()).stem() += L".pdf",
                       "%PDF-1.4\n");
    }
    return 0;
}
