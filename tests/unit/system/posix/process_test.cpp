// Starting programs that live on their own: their process group, their output, their end.
#include "system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "support/records.h"
#include "support/temp_dir.h"
#include "system/descriptor.h"
#include "system/environment.h"

namespace orvanel::system {
namespace {

using test::read_lines;
using test::ScopedEnvs;
using test::TempDir;
using test::wait_for_file;
using test::write_script;

// A program that writes down its process id, its process group and where its standard output
// leads; the note appears whole (written aside, then renamed).
std::filesystem::path note_taker(const TempDir& dir) {
    const std::string note = (dir / "note").string();
    return write_script(dir / "p",
                        "out=$(readlink /proc/$$/fd/1)\n"
                        "{ echo $$; cut -d' ' -f5 /proc/$$/stat; echo \"$out\"; } > '" +
                            note + ".part'\nmv '" + note + ".part' '" + note + "'");
}

TEST(StartProcess, GroupAndOutputFollowTheOptions) {
    struct Case {
        StartOptions options;
        bool own_group;
        std::string output;
    };
    const std::string ours = std::filesystem::read_symlink("/proc/self/fd/1").string();
    const Case cases[] = {
        {{}, true, "/dev/null"},
        {{.group = ProcessGroup::shared, .inherit_output = true}, false, ours},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ASSERT_TRUE(start_process(note_taker(dir).string(), {}, c.options));
        ASSERT_TRUE(wait_for_file(dir / "note"));
        const auto lines = read_lines(dir / "note");
        ASSERT_EQ(lines.size(), 3U);
        const pid_t group = std::stoi(lines[1]);
        EXPECT_EQ(group, c.own_group ? std::stoi(lines[0]) : ::getpgrp()) << c.own_group;
        EXPECT_EQ(lines[2], c.output);
    }
}

TEST(StartProcess, AProgramFoundOnPathOrNotAtAll) {
    EXPECT_TRUE(start_process("true", {}, {.search_path = true}));
    EXPECT_EQ(start_process("no-such-program-here", {}, {.search_path = true}).error(),
              "No such file or directory");
}

// A descriptor this process opened without close-on-exec (as some libraries do) does not reach
// a program, run or started.
TEST(Process, OnlyTheThreeStreamsReachTheProgram) {
    constexpr int kLeaky = 200;
    const Descriptor null_device(::open("/dev/null", O_RDONLY));
    ASSERT_EQ(::dup2(null_device.get(), kLeaky), kLeaky);
    const Descriptor leaky(kLeaky);
    TempDir dir;
    const std::string check =
        "test -e /proc/$$/fd/" + std::to_string(kLeaky) + " && echo reached || echo closed";
    const auto r = run_process(write_script(dir / "run", check), {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "closed\n");

    const auto note = dir / "note";
    ASSERT_TRUE(start_process(
        write_script(dir / "start", "{ " + check + "; } > '" + note.string() + ".part'; mv '" +
                                        note.string() + ".part' '" + note.string() + "'")
            .string(),
        {}));
    ASSERT_TRUE(wait_for_file(note));
    EXPECT_EQ(read_lines(note), std::vector<std::string>{"closed"});
}

// What this process sets for itself alone (an engine setting) stays out of every program it
// runs or starts, which get the user's environment as it was: a value the user set is kept as
// it is, and so is every other variable, one whose name merely begins the same among them.
TEST(Process, ProgramsGetTheUsersEnvironmentWithoutThisProcesssOwnSettings) {
    const ScopedEnvs user({{"OV_TEST_THIS_PROCESS_ONLY", std::nullopt},
                           {"OV_TEST_THIS_PROCESS_ONLY_TOO", "kept"},
                           {"OV_TEST_SET_BY_THE_USER", "theirs"}});
    set_for_this_process_only("OV_TEST_THIS_PROCESS_ONLY", "1");
    set_for_this_process_only("OV_TEST_SET_BY_THE_USER", "1");
    EXPECT_EQ(environment_value("OV_TEST_THIS_PROCESS_ONLY"), "1") << "this process has it";
    EXPECT_EQ(environment_value("OV_TEST_SET_BY_THE_USER"), "theirs");

    const auto expect_users_environment = [](const std::vector<std::string>& lines) {
        auto has = [&](const std::string& line) { return std::ranges::count(lines, line) == 1; };
        EXPECT_TRUE(has("OV_TEST_SET_BY_THE_USER=theirs"));
        EXPECT_TRUE(has("OV_TEST_THIS_PROCESS_ONLY_TOO=kept"));
        EXPECT_TRUE(has("HOME=" + environment_value("HOME").value_or("")));
        EXPECT_FALSE(std::ranges::any_of(lines, [](const std::string& line) {
            return line.starts_with("OV_TEST_THIS_PROCESS_ONLY=");
        }));
    };
    TempDir dir;
    const auto r = run_process("/usr/bin/env", {});
    ASSERT_TRUE(r) << r.error();
    std::vector<std::string> lines;
    std::istringstream out(r->standard_output);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    expect_users_environment(lines);

    const auto note = dir / "note";
    ASSERT_TRUE(start_process("/bin/sh",
                              {"-c", "env > \"$0.part\" && mv \"$0.part\" \"$0\"", note.string()}));
    ASSERT_TRUE(wait_for_file(note));
    expect_users_environment(read_lines(note));
}

TEST(RunProcess, TheProgramsGroupFollowsTheOption) {
    TempDir dir;
    const auto p = write_script(dir / "p", "echo $$; cut -d' ' -f5 /proc/$$/stat");
    for (const ProcessGroup group : {ProcessGroup::own, ProcessGroup::shared}) {
        const auto r = run_process(p, {}, {.group = group});
        ASSERT_TRUE(r) << r.error();
        std::istringstream lines(r->standard_output);
        pid_t pid = 0;
        pid_t pgid = 0;
        lines >> pid >> pgid;
        EXPECT_EQ(pgid, group == ProcessGroup::own ? pid : ::getpgrp());
    }
}

// Without a group of its own only the program is killed at the time-out: this process (in the
// same group) lives on to tell.
TEST(RunProcess, ATimeOutInTheSharedGroupKillsOnlyTheProgram) {
    TempDir dir;
    const auto r =
        run_process(write_script(dir / "p", "exec /bin/sleep 30"), {},
                    {.timeout = std::chrono::milliseconds(200), .group = ProcessGroup::shared});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), kTimeoutText);
}

TEST(RunProcess, OutputIsTheBytesAsWritten) {
    TempDir dir;
    const auto r =
        run_process(write_script(dir / "p", R"(printf 'caf\351'; printf '\0x' >&2)"), {});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->standard_output, "caf\xE9");
    EXPECT_EQ(r->standard_error, std::string("\0x", 2));
}

}  // namespace
}  // namespace orvanel::system
