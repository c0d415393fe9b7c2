// orvanel-atelier.exe under Windows, end to end: each command run as its own process, with
// stand-in tools (one small program copied under each tool's name) on a ';' PATH, found as a
// Windows user has them (pandoc.exe, winget.exe, code.cmd) for the catalogue's names.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json.h"
#include "support/loopback_server.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "system/owner.h"
#include "system/path_text.h"
#include "system/process.h"

namespace orvanel {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::StartsWith;

const fs::path kProgram = OV_ATELIER_PROGRAM;
const fs::path kStandIn = OV_STAND_IN_TOOL;

// The arguments of each run of the stand-in `tool`, in order.
std::vector<std::vector<std::string>> calls_of(const fs::path& tool) {
    fs::path record = tool;
    record += ".calls";
    std::vector<std::vector<std::string>> calls(1);
    const std::string text = read_file(record);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        if (line.empty())
            calls.emplace_back();
        else
            calls.back().push_back(line);
    }
    calls.pop_back();
    return calls;
}

using HandleOwner = system::Owner<std::remove_pointer_t<HANDLE>, ::CloseHandle>;

// A program running on this computer.
struct Running {
    DWORD id = 0;
    std::wstring command_line;
};

// The command line of another process, read from its process parameters.
std::wstring command_line_of(HANDLE process) {
    using Query = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic{};
    PEB peb{};
    RTL_USER_PROCESS_PARAMETERS parameters{};
    if (query(process, ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0 ||
        !::ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof(peb), nullptr) ||
        !::ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof(parameters),
                             nullptr))
        return {};
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    if (!::ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(),
                             parameters.CommandLine.Length, nullptr))
        return {};
    return line;
}

// The running programs whose file is named `name` (any letter case).
std::vector<Running> running_programs(const wchar_t* name) {
    std::vector<Running> found;
    const HANDLE taken = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (taken == INVALID_HANDLE_VALUE)
        return found;
    const HandleOwner snapshot(taken);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (::CompareStringOrdinal(entry.szExeFile, -1, name, -1, TRUE) != CSTR_EQUAL)
            continue;
        const HandleOwner process(
            ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID));
        if (process)
            found.push_back({entry.th32ProcessID, command_line_of(process.get())});
    }
    return found;
}

// The file explorers showing `folder` (without a desktop, wine's stays open), each ended once
// it has been seen.
std::vector<Running> take_explorers_showing(const fs::path& folder) {
    std::vector<Running> showing;
    for (Running& program : running_programs(L"explorer.exe")) {
        if (program.command_line.find(folder.wstring()) == std::wstring::npos)
            continue;
        if (const HandleOwner process(::OpenProcess(PROCESS_TERMINATE, FALSE, program.id)); process)
            ::TerminateProcess(process.get(), 0);
        showing.push_back(std::move(program));
    }
    return showing;
}

// A command line split as the C runtime splits it.
std::vector<std::wstring> arguments_of(const std::wstring& command_line) {
    int count = 0;
    const system::Owner<wchar_t*, ::LocalFree> list(
        ::CommandLineToArgvW(command_line.c_str(), &count));
    return std::vector<std::wstring>(list.get(), list.get() + (list ? count : 0));
}

// The shared Windows folder's explorer.exe, in the letter case of the system's own answer.
fs::path windows_explorer() {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetSystemWindowsDirectoryW(folder.data(), MAX_PATH));
    return fs::path(folder) / L"explorer.exe";
}

class Terminal : public ::testing::Test {
  protected:
    test::TempDir temp;
    const fs::path root = fs::canonical(temp.path());
    // Searched in this order; the second folder holds a ';' in its name, so it is written
    // between quotes.
    test::ScopedEnv path{"PATH", (root / "first").string() + ";\"" + (root / "to;ols").string() +
                                     "\";C:\\windows\\system32;C:\\windows"};
    // In capitals, as Windows writes it; the stand-ins' files are not.
    test::ScopedEnv pathext{"PATHEXT", ".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC"};

    fs::path stand_in(const std::string& name, const fs::path& folder = "to;ols") {
        fs::create_directories(root / folder);
        fs::copy_file(kStandIn, root / folder / name);
        return root / folder / name;
    }

    // A batch file in `folder` that hands its arguments to a stand-in of its own, as the
    // editors' code.cmd and cursor.cmd do; the stand-in's path.
    fs::path batch_stand_in(const std::string& name, const fs::path& folder = "to;ols") {
        const fs::path tool = stand_in(fs::path(name).stem().string() + "-stand-in.exe", folder);
        write_file(root / folder / name, "@\"" + tool.string() + "\" %*\r\n");
        return tool;
    }

    Json run(const std::vector<std::string>& arguments) {
        const auto output = system::run_process(kProgram.string(), arguments,
                                                {.timeout = std::chrono::seconds(120)});
        EXPECT_TRUE(output) << (output ? "" : output.error());
        if (!output)
            return nullptr;
        EXPECT_EQ(output->exit_code, 0) << output->standard_error;
        return parse_or_null(output->standard_output);
    }
};

TEST_F(Terminal, DetectFindsTheFilesOfTheCataloguesNamesFolderByFolder) {
    const fs::path git = stand_in("git.exe");
    const fs::path pandoc = stand_in("pandoc.exe");
    // An earlier folder's file wins over a later one's, whatever the extensions: cursor.cmd in
    // the first folder, found through PATHEXT and probed through cmd.exe, over the second's
    // cursor.exe.
    const fs::path cursor = batch_stand_in("cursor.cmd", "first");
    stand_in("cursor.exe");
    const Json answer = run({"atelier_detect", R"({"ids":["git","pandoc","cursor","ocrmypdf"]})"});
    const auto report = [&](const fs::path& file, const std::string& id,
                            const std::string& version) {
        return Json{{"found", true},
                    {"id", id},
                    {"path", system::path_to_utf8(file)},
                    {"version", version}};
    };
    EXPECT_EQ(answer["tools"],
              (Json{report(pandoc, "pandoc", "pandoc.exe 1.0"),
                    {{"found", false}, {"id", "ocrmypdf"}},
                    report(root / "first" / "cursor.cmd", "cursor", "cursor-stand-in.exe 1.0"),
                    report(git, "git", "git.exe 1.0")}))
        << answer;
    EXPECT_THAT(calls_of(git), ElementsAre(ElementsAre("--version")));
    EXPECT_THAT(calls_of(pandoc), ElementsAre(ElementsAre("--version")));
    EXPECT_THAT(calls_of(cursor), ElementsAre(ElementsAre("--version")));
    EXPECT_FALSE(fs::exists(root / "to;ols/cursor.exe.calls"));
}

TEST_F(Terminal, InstallRunsWingetExesArgumentList) {
    const fs::path winget = stand_in("winget.exe");
    const Json installed = run({"atelier_install", R"({"id":"git"})"});
    EXPECT_EQ(installed["ok"], true) << installed;
    EXPECT_EQ(installed["code"], 0) << installed;
    EXPECT_THAT(calls_of(winget), ElementsAre(ElementsAre("install", "--id", "Git.Git", "-e",
                                                          "--accept-package-agreements",
                                                          "--accept-source-agreements")));
    for (const char* none : {R"({"id":"gimp"})", R"({"id":"ocrmypdf"})"})
        EXPECT_EQ(run({"atelier_install", none})["error"], "no install for this system") << none;
    EXPECT_EQ(calls_of(winget).size(), 1U);
}

// An editor's batch file, named by the catalogue (code.cmd) or found through PATHEXT
// (cursor.cmd), runs through cmd.exe, whose own syntax must not touch a file name's characters.
TEST_F(Terminal, OpenStartsAnEditorsBatchFileWithTheFileUntouched) {
    // No '%': wine's cmd.exe expands even a caret-broken variable reference (the runner's own
    // test of it runs on Windows only); a name cannot hold a '"'.
    const fs::path file = root / "picked" / "a b&c ^d's (e) ;x.md";
    write_file(file, "x");
    for (const char* editor : {"code.cmd", "cursor.cmd"}) {
        const fs::path tool = batch_stand_in(editor);
        const std::string app = editor == std::string("code.cmd") ? "vscode" : "cursor";
        Json request = {{"path", file.string()}, {"app", app}};
        EXPECT_EQ(
            run({"--allow", (root / "picked").string(), "atelier_open", to_json_text(request)}),
            Json::parse(R"({"ok":true})"))
            << editor;
        // The editor lives on its own after the answer: its record appears when it has run.
        fs::path record = tool;
        record += ".calls";
        EXPECT_TRUE(test::wait_for_file(record, std::chrono::minutes(1))) << editor;
        EXPECT_THAT(calls_of(tool), ElementsAre(ElementsAre(file.string()))) << editor;
    }
}

// Without an `app`, or with one that is no string, the folder goes to the Windows folder's own
// explorer.exe, never to a program of that name on PATH.
TEST_F(Terminal, OpenWithoutAppStartsTheWindowsFoldersExplorer) {
    const fs::path decoys[] = {stand_in("explorer.exe", "first"), stand_in("explorer", "first")};
    const fs::path picked = root / "picked";
    fs::create_directories(picked / "one folder");
    fs::create_directories(picked / "another");
    const fs::path explorer = windows_explorer();
    ASSERT_TRUE(fs::exists(explorer)) << explorer;
    for (const auto& [folder, app] :
         {std::pair{picked / "one folder", Json()}, std::pair{picked / "another", Json(7)}}) {
        Json request = {{"path", folder.string()}};
        if (!app.is_null())
            request["app"] = app;
        EXPECT_EQ(
            run({"--allow", (root / "picked").string(), "atelier_open", to_json_text(request)}),
            Json::parse(R"({"ok":true})"))
            << request;
        // Started before the answer: it runs by now.
        const auto explorers = take_explorers_showing(folder);
        ASSERT_EQ(explorers.size(), 1U) << request;
        // Started as the Windows folder's file (wine then runs its own explorer from System32).
        EXPECT_THAT(arguments_of(explorers[0].command_line),
                    ElementsAre(explorer.wstring(), folder.wstring()))
            << request;
    }
    for (const fs::path& decoy : decoys)
        EXPECT_FALSE(fs::exists(fs::path(decoy) += ".calls")) << decoy;
}

TEST_F(Terminal, ConvertAndRelayWithStandInTools) {
    const fs::path pandoc = stand_in("pandoc.exe");
    const fs::path office = stand_in("soffice.exe");
    write_file(root / "picked/notes.md", "# Notes\n");
    const auto request = [&](const std::string& output, const std::string& format) {
        return Json{{"source", (root / "picked/notes.md").string()},
                    {"output", (root / "picked" / output).string()},
                    {"format", format}};
    };
    const std::string allow = (root / "picked").string();
    EXPECT_EQ(
        run({"--allow", allow, "atelier_convert", to_json_text(request("out/n.docx", "docx"))}),
        Json::parse(R"({"ok":true})"));
    EXPECT_EQ(read_file(root / "picked/out/n.docx"), "converted\n");
    EXPECT_EQ(calls_of(pandoc).size(), 1U);

    const Json relay = {{"kind", "convert"}, {"args", request("n.pdf", "pdf")}};
    EXPECT_EQ(run({"--allow", allow, "atelier_relay", to_json_text(relay)}),
              Json::parse(R"({"ok":true})"));
    EXPECT_EQ(read_file(root / "picked/n.pdf"), "%PDF-1.4\n");
    const auto calls = calls_of(office);
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_EQ(calls[0].size(), 7U);
    // The profile in the user's local data, as a file URL of a drive path.
    EXPECT_THAT(calls[0][0], StartsWith("-env:UserInstallation=file:///C:/"));
    EXPECT_THAT(calls[0][0], ::testing::EndsWith("/orvanel-atelier-office"));
    EXPECT_EQ(calls[0][0].find('\\'), std::string::npos);

    EXPECT_EQ(run({"atelier_convert", to_json_text(request("o.docx", "docx"))})["error"],
              "outside the folders you opened");
}

// The checks on the paths come before any converter is looked for: with no pandoc on the PATH an
// existing output still answers "output exists", and only a free one reaches "pandoc missing".
TEST_F(Terminal, ConvertChecksTheOutputBeforeLookingForTheConverter) {
    write_file(root / "picked/notes.md", "# Notes\n");
    write_file(root / "picked/taken.odt", "earlier\n");
    const std::string allow = (root / "picked").string();
    const auto convert = [&](const std::string& output) {
        const Json request = {{"source", (root / "picked/notes.md").string()},
                              {"output", (root / "picked" / output).string()},
                              {"format", "odt"}};
        return run({"--allow", allow, "atelier_convert", to_json_text(request)})["error"];
    };
    EXPECT_EQ(convert("taken.odt"), "output exists");
    EXPECT_EQ(convert("free.odt"), "pandoc missing");
    EXPECT_EQ(read_file(root / "picked/taken.odt"), "earlier\n");
}

TEST_F(Terminal, DownloadOverLoopbackHttp) {
    test::LoopbackServer server(
        [](const test::LoopbackRequest&, const test::LoopbackServer::Send& send) {
            send(test::http_answer(200, {"Content-Type: text/plain"}, "the report\n"));
        });
    fs::create_directories(root / "picked");
    const Json request = {{"url", server.url("/files/report.txt")},
                          {"dir", (root / "picked").string()}};
    const Json answer =
        run({"--allow", (root / "picked").string(), "atelier_download", to_json_text(request)});
    EXPECT_EQ(answer["name"], "report.txt") << answer;
    EXPECT_EQ(read_file(root / "picked/report.txt"), "the report\n");
}

}  // namespace
}  // namespace orvanel
