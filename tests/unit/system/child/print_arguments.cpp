// The Windows runner's test child: prints the arguments it was given, one a line, as the C
// runtime parsed them; or, with a first argument of
//   --exit CODE     ends with that exit code (as an unsigned 32-bit number);
//   --hold FILE     starts a copy of itself that waits for ever, writes that copy's process id
//                   to FILE, then waits for ever itself.
#include <windows.h>

#include <string>

namespace {

void write_out(const std::wstring& text) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                          length, nullptr, nullptr);
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(utf8.size()),
                &written, nullptr);
}

[[noreturn]] void hold(const wchar_t* self, const wchar_t* pid_file) {
    std::wstring line = L"child --wait";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &info))
        ::ExitProcess(3);
    const std::string pid = std::to_string(info.dwProcessId);
    HANDLE file = ::CreateFileW(pid_file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    ::WriteFile(file, pid.data(), static_cast<DWORD>(pid.size()), &written, nullptr);
    ::CloseHandle(file);
    ::Sleep(INFINITE);
    ::ExitProcess(0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring first = argc > 1 ? argv[1] : L"";
    if (first == L"--exit" && argc > 2)
        ::ExitProcess(static_cast<UINT>(std::stoul(argv[2])));
    if (first == L"--hold" && argc > 2)
        hold(argv[0], argv[2]);
    if (first == L"--wait")
        ::Sleep(INFINITE);
    for (int i = 1; i < argc; ++i)
        write_out(std::wstring(argv[i]) + L"\n");
    return 0;
}
