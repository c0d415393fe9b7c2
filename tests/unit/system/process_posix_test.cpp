// Starting programs that live on their own: their process group, their output, their end.
#include "system/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "support/records.h"
#include "support/temp_dir.h"
#include "system/descriptor.h"

namespace orvanel::system {
namespace {

using test::read_lines;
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
