// The atelier's use of the program runner with shell-script stand-ins: output read as UTF-8, a
// converter's failure as the tail of its output. The runner itself is tested beside it
// (tests/unit/system); the tail's own rules in output_tail_test.cpp.
#include "atelier/programs/programs.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvanel::atelier {
namespace {

using namespace std::chrono_literals;
using test::TempDir;
using test::write_script;

TEST(RunProgram, InvalidUtf8BecomesReplacementCharacter) {
    TempDir dir;
    const auto p = write_script(dir / "p", R"(printf 'caf\351\n'; printf '\377' >&2)");
    const auto r = run_program(p, {}, 5s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->standard_output, "caf\xEF\xBF\xBD\n");
    EXPECT_EQ(r->standard_error, "\xEF\xBF\xBD");
}

TEST(RunTool, NonZeroExitGivesTheOutputTail) {
    TempDir dir;
    EXPECT_TRUE(run_tool(write_script(dir / "ok", "echo fine"), {}));
    EXPECT_EQ(run_tool(write_script(dir / "e", "echo 'bad input' >&2; exit 3"), {}).error(),
              "bad input");
    EXPECT_EQ(run_tool(write_script(dir / "o", "echo ' only stdout '; echo '  ' >&2; exit 1"), {})
                  .error(),
              "only stdout");
    EXPECT_EQ(run_tool(write_script(dir / "s", "exit 2"), {}).error(), "");
    // The tail of a long output, however much white space follows it.
    EXPECT_EQ(run_tool(write_script(dir / "l",
                                    "head -c 20000000 /dev/zero | tr '\\0' x >&2;"
                                    "echo ' last words' >&2; head -c 9000000 /dev/zero |"
                                    " tr '\\0' '\\n' >&2; exit 1"),
                       {})
                  .error(),
              std::string(1989, 'x') + " last words");
    EXPECT_EQ(run_tool((dir / "missing").string(), {}).error(), "No such file or directory");
}

}  // namespace
}  // namespace orvanel::atelier
