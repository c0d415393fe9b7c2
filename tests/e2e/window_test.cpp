// The window itself, the microphone rule, start-up failures and the end of the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "accessibility.h"
#include "harness.h"

namespace orvanel::e2e {
namespace {

TEST(Window, HasItsTitleSizeAndMinimum) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "document.title = 'Site title'; report('chat', true);");
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    WindowFacts facts = window_facts(*window);
    EXPECT_EQ(facts.title, "Orvanel");
    EXPECT_EQ(facts.width, 1280);
    EXPECT_EQ(facts.height, 860);
    EXPECT_EQ(facts.min_width, 380);
    EXPECT_EQ(facts.min_height, 560);
    std::sort(facts.icon_sizes.begin(), facts.icon_sizes.end());
    EXPECT_EQ(facts.icon_sizes, (std::vector<int>{32, 128, 256}));
    // The desktop entry's StartupWMClass names the class: the desktop groups the window there.
    EXPECT_EQ(facts.instance_name, "orvanel");
    EXPECT_EQ(facts.class_name, "Orvanel");

    resize_window(*window, 200, 300);
    EXPECT_TRUE(wait_until(
        [&] {
            WindowFacts now = window_facts(*window);
            return now.width == 380 && now.height == 560;
        },
        5s))
        << window_facts(*window).width << "x" << window_facts(*window).height;
}

TEST(Window, GrantsTheMicrophoneToTheSiteOnly) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat",
              "const ask = (constraints) => navigator.mediaDevices.getUserMedia(constraints)"
              "  .then((stream) => stream.getTracks()[0].readyState, (e) => e.name);"
              "ask({audio: true}).then((microphone) => ask({video: true}).then((camera) =>"
              "  report('media', {microphone, camera})));");
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    // The microphone needs no answer; the camera is the user's to allow.
    ASSERT_TRUE(
        wait_accessible(program.pid(), "label", "localhost:47810 wants to use your camera", kWait))
        << program.error_output();
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Block"));
    auto media = site.wait_report("media");
    ASSERT_TRUE(media) << program.error_output();
    EXPECT_EQ(media->at("microphone"), "live");
    EXPECT_EQ(media->at("camera"), "NotAllowedError");
}

TEST(Window, ClosingEndsTheProcessWhileAJobRuns) {
    ScratchDesktop desktop;
    std::filesystem::path tools = desktop.root() / "tools";
    std::filesystem::create_directories(tools);
    std::filesystem::path started = desktop.root() / "job-started";
    std::ofstream(tools / "git") << "#!/bin/sh\ntouch '" << started.string() << "'\nexec sleep 8\n";
    std::filesystem::permissions(tools / "git", std::filesystem::perms::owner_all);
    Program program(
        desktop, kProbe,
        {"OV_PROBE_JOB={\"ids\":[\"git\"]}", "PATH=" + tools.string() + ":/usr/bin:/bin"});

    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window) << program.error_output();
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(started); }));
    close_window(*window);
    auto status = program.wait_exit(3s);
    ASSERT_TRUE(status) << "the process outlived its window";
    EXPECT_EQ(*status, 0);
    for (const std::string& line : program.output_lines()) {
        EXPECT_FALSE(line.starts_with("job ")) << "the job finished first: " << line;
    }
}

// One instance: a second start brings the running window to the front and ends, before it
// reads or writes anything of the user's (the folder scope above all).
TEST(Window, ASecondStartBringsTheFirstWindowBackAndEnds) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report('chat', true);");
    Program first(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << first.error_output();
    auto window = wait_program_window(first.pid());
    ASSERT_TRUE(window);
    // The first copy read its folder scope when it started. A copy that starts its facilities
    // sets an unreadable store aside (renames it), so this one shows whether the second did.
    std::filesystem::path store = desktop.root() / "data/com.orvanel.app/folder-scope.json";
    std::filesystem::create_directories(store.parent_path());
    std::ofstream(store) << "not json";
    withdraw_window(*window);
    ASSERT_TRUE(wait_until([&] { return program_windows(first.pid()).empty(); }));

    Program second(desktop, kTestCopy);
    EXPECT_EQ(second.wait_exit(), 0) << second.error_output();
    // It ends quietly: no GLib warning about its D-Bus registration, nor anything else.
    EXPECT_EQ(second.error_output(), "");
    EXPECT_TRUE(wait_until([&] { return !program_windows(first.pid()).empty(); }))
        << "the first window did not come back";
    EXPECT_EQ(windows_of_class("Orvanel"), std::vector<unsigned long>{*window});
    EXPECT_FALSE(first.wait_exit(0ms)) << "the first copy ended";
    EXPECT_TRUE(std::filesystem::exists(store));
    EXPECT_FALSE(std::filesystem::exists(store.string() + ".corrupt"));
}

// A restart after an update starts the new copy while the old one is ending: the old one
// gives up the instance first, or the new one would hand over to it and end too.
TEST(Window, ACopyThatGaveUpTheInstanceLetsTheNextStartRunOnItsOwn) {
    ScratchDesktop desktop;
    Program first(desktop, kProbe, {"OV_PROBE_RELEASE_INSTANCE=1"});
    ASSERT_TRUE(first.wait_line("facilities ")) << first.error_output();
    ASSERT_TRUE(wait_program_window(first.pid()));
    Program second(desktop, kTestCopy);
    EXPECT_TRUE(wait_program_window(second.pid())) << second.error_output();
    EXPECT_FALSE(second.wait_exit(0ms)) << "the new copy handed over and ended";
}

struct FailureCase {
    const char* origin;
    const char* message;  // the start of the one line on the error stream
};

TEST(StartUp, StopsWithStatus101AndOneLine) {
    const FailureCase cases[] = {
        {"orvanel.app", "OV_SHELL_ORIGIN must be an absolute URL: relative URL without a base\n"},
        {"https://exa mple.com", "OV_SHELL_ORIGIN must be an absolute URL: "},
        {"mailto:team@orvanel.example", "error while running Orvanel: "},
    };
    for (const FailureCase& c : cases) {
        ScratchDesktop desktop;
        Program program(desktop, kProbe, {std::string("OV_PROBE_ORIGIN=") + c.origin});
        auto status = program.wait_exit();
        ASSERT_TRUE(status) << c.origin;
        EXPECT_EQ(*status, 101) << c.origin;
        std::string errors = program.error_output();
        EXPECT_TRUE(errors.starts_with(c.message)) << c.origin << ": " << errors;
        EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
        EXPECT_TRUE(program.output_lines().empty()) << "a page loaded: " << c.origin;
    }
}

}  // namespace
}  // namespace orvanel::e2e
