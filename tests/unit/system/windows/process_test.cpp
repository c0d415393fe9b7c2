/*
 * Runs a helper program and batch files through run_process and start_process and compares the
 * printed arguments, the exit code or the error text. kChild prints the arguments it got, lines()
 * builds the same text from a list, and through_batch_file() puts cmd.exe between the two.
 * kHardArguments serves both the direct start and the batch file, so an entry added there has to
 * survive both routes.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/process.h"

namespace orvanel::system {
namespace {

// The macro has to be a string literal with the path of the helper program. Besides printing its
// arguments, that program has to understand --exit and --hold, which tests below rely on.
const std::string kChild = OV_PRINT_ARGUMENTS;

// One line for each argument, so {"a", ""} gives "a\n\n": an empty argument still shows as an
// empty line, and a lost or split one changes the text.
std::string lines(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments)
        text += argument + "\n";
    return text;
}

// Arguments that the command line must carry through unchanged: spaces, quotes, backslashes
// before quotes and at the end, cmd's own characters, an empty one, non-ASCII text.
const std::vector<std::string> kHardArguments = {"plain",
                                                 "two words",
                                                 "",
                                                 "quote\"inside",
                                                 "\"quoted\"",
                                                 "trailing\\",
                                                 "back\\\\\"slashes",
                                                 "C:\\a b\\",
                                                 "a&b",
                                                 "x|y",
                                                 "<in>",
                                                 "(paren)",
                                                 "^caret^",
                                                 "%PATH%",
                                                 "50%",
                                                 "!bang!",
                                                 "semi;colon",
                                                 "tab\there",
                                                 "caf\xC3\xA9 \xE2\x82\xAC",
                                                 "& calc.exe",
                                                 "\" & echo hi &"};

TEST(RunProcess, CarriesEveryArgumentToAProgramUnchanged) {
    const auto run = run_process(kChild, kHardArguments);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->standard_output, lines(kHardArguments));
    EXPECT_EQ(run->exit_code, 0);
}

// Wine's ntdll exports wine_get_version and Windows' does not. GetModuleHandleW takes no reference
// on the module, so there is nothing to release.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Runs `arguments` through a batch file that hands them on as code.cmd does.
std::expected<ProcessOutput, std::string> through_batch_file(
    const std::vector<std::string>& arguments) {
    const test::TempDir dir;
    // The space and the & make the script's own path need quoting too, not just its arguments.
    const auto batch = dir / "with space & more" / "code.cmd";
    // The @ keeps cmd from echoing the command into the compared output. %* pastes the arguments
    // in as text, so cmd parses them a second time here.
    test::write_file(batch, "@\"" + kChild + "\" %*\r\n");
    return run_process(batch.string(), arguments);
}

TEST(RunProcess, StartsABatchFileSoThatNoArgumentStartsASecondCommand) {
    std::vector<std::string> arguments;
    for (const auto& argument : kHardArguments) {
        // "%PATH%" and "50%" are left to the next test, which is skipped under wine.
        if (argument.find('%') == std::string::npos)
            arguments.push_back(argument);
    }
    const auto run = through_batch_file(arguments);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->standard_output, lines(arguments));
    EXPECT_EQ(run->exit_code, 0);
}

TEST(RunProcess, PercentSignsReachABatchFilesProgramUnexpanded) {
    if (under_wine())
        GTEST_SKIP() << "wine's cmd.exe expands an unknown variable to nothing, where Windows' "
                        "leaves its text: to be run on Windows";
    // A pair around a name, a lone sign at the end, a sign by itself and a pair inside a word. An
    // expanded %PATH% would print the variable's value instead.
    const std::vector<std::string> arguments{"%PATH%", "50%", "%", "a%b%c"};
    const auto run = through_batch_file(arguments);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->standard_output, lines(arguments));
}

TEST(RunProcess, RefusesALineBreakInABatchFilesArgument) {
    const test::TempDir dir;
    const auto batch = dir / "run.bat";
    test::write_file(batch, "@echo ran\r\n");
    // The script would succeed if it ran, so a missing value shows that the call was refused.
    const auto run = run_process(batch.string(), {"one\ntwo"});
    ASSERT_FALSE(run.has_value());
    EXPECT_NE(run.error().find("line break"), std::string::npos);
}

TEST(RunProcess, ReadsExitCodesAsSigned) {
    // Codes above 2147483647 wrap by 4294967296: 3221225477 becomes -1073741819 and 4294967295
    // becomes -1.
    for (const auto& [code, expected] : std::vector<std::pair<std::string, std::int32_t>>{
             {"0", 0}, {"3", 3}, {"3221225477", -1073741819}, {"4294967295", -1}}) {
        const auto run = run_process(kChild, {"--exit", code});
        ASSERT_TRUE(run.has_value()) << run.error();
        EXPECT_EQ(run->exit_code, expected) << code;
    }
}

TEST(RunProcess, LooksUpABareNameInPathExactlyAsWritten) {
    const test::TempDir dir;
    const auto folder = dir / "a;b";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(kChild, folder / "child.exe");
    // The quotes keep "a;b" one entry, and the folder before it, which lacks the program, shows
    // that the search goes on.
    const test::ScopedEnv path("PATH", "C:\\nowhere;\"" + folder.string() + "\"");
    const auto found = run_process("child.exe", {"hi"}, {.search_path = true});
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->standard_output, "hi\n");
    // No extension is added to a name written without one.
    EXPECT_FALSE(run_process("child", {}, {.search_path = true}).has_value());
}

TEST(RunProcess, ATimeOutEndsTheProgramAndEverythingItStarted) {
    const test::TempDir dir;
    const auto pid_file = dir / "grandchild";
    // The three seconds must be enough for the child to start its own process and write that
    // number to the file; std::stoul below throws on an empty text.
    const auto run = run_process(kChild, {"--hold", pid_file.string()},
                                 {.timeout = std::chrono::milliseconds(3000)});
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error(), kTimeoutText);
    const DWORD pid = static_cast<DWORD>(std::stoul(test::read_file(pid_file)));
    const HANDLE grandchild = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (grandchild != nullptr) {  // already gone and its number unused: nothing to wait for
        // Ending a process takes a moment, hence the wait; a time-out here means that it is still
        // running.
        EXPECT_EQ(::WaitForSingleObject(grandchild, 20000), WAIT_OBJECT_0);
        ::CloseHandle(grandchild);
    }
}

TEST(StartProcess, TellsTheSignedExitCodeWhenTheProgramEnds) {
    std::promise<std::int32_t> ended;
    auto code = ended.get_future();
    // The callback must come exactly once: a second set_value would throw. It refers to the local
    // promise, which therefore has to outlive the program.
    const auto started = start_process(
        kChild, {"--exit", "3221225477"},
        {.on_exit = [&ended](std::int32_t exit_code) { ended.set_value(exit_code); }});
    ASSERT_TRUE(started.has_value()) << started.error();
    // Bounded, so that a callback that does not come fails the test instead of hanging it.
    ASSERT_EQ(code.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(code.get(), -1073741819);
}

TEST(RunProcess, NamesTheSystemsReasonWhenAProgramCannotStart) {
    const auto run = run_process("C:\\no\\such\\program.exe", {});
    ASSERT_FALSE(run.has_value());
    EXPECT_FALSE(run.error().empty());
    EXPECT_NE(run.error(), kTimeoutText);
}

}  // namespace
}  // namespace orvanel::system
