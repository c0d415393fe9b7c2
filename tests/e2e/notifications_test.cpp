// The site's notifications on the desktop, with a stand-in for the desktop's notification
// service on the test's own session bus.
#include <gtest/gtest.h>

#include "accessibility.h"
#include "harness.h"
#include "notification_service.h"

namespace orvanel::e2e {
namespace {

// A click on the page asks for the permission, then shows one notification per click and
// reports its events; the second notification is closed by the page as soon as it shows.
constexpr const char* kNotifier = R"(
let shown = 0;
document.body.addEventListener('click', async () => {
  const permission = await Notification.requestPermission();
  const index = shown++;
  const notification = new Notification('Lunch ' + index, {body: 'At noon, room ' + index});
  notification.onshow = () => {
    report('show' + index, permission);
    if (index === 1) notification.close();
  };
  notification.onerror = () => report('error' + index, permission);
  notification.onclick = () => report('click' + index, true);
  notification.onclose = () => report('close' + index, true);
});
report('ready', true);
)";

constexpr const char* kClickArea = "<div style=\"height: 800px\"></div>";

TEST(Notifications, ReachTheDesktopAndTheirClickTheWindowAndThePage) {
    NotificationService service;
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kNotifier, kClickArea);
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    click(*window, 400, 600);
    ASSERT_TRUE(wait_accessible(program.pid(), "label",
                                "localhost:47810 wants to show notifications", kWait));
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Allow"));
    auto shown = service.wait_shown(0, kWait);
    ASSERT_TRUE(shown) << program.error_output();
    EXPECT_EQ(shown->app_name, "Orvanel");
    EXPECT_EQ(shown->app_icon, "com.orvanel.app");
    EXPECT_EQ(shown->desktop_entry, "com.orvanel.app");
    EXPECT_EQ(shown->summary, "Lunch 0");
    EXPECT_EQ(shown->body, "At noon, room 0");
    EXPECT_EQ(shown->actions, (std::vector<std::string>{"default", ""}));
    auto show = site.wait_report("show0");
    ASSERT_TRUE(show);
    EXPECT_EQ(*show, "granted");

    // Clicked on the desktop while the window was away: the window comes back, the page hears.
    withdraw_window(*window);
    ASSERT_TRUE(wait_until([&] { return program_windows(program.pid()).empty(); }));
    service.click(shown->id);
    EXPECT_TRUE(site.wait_report("click0"));
    EXPECT_TRUE(wait_until([&] { return !program_windows(program.pid()).empty(); }))
        << "the window did not come back";
    // The desktop closed it after the click; the page hears that too.
    EXPECT_TRUE(site.wait_report("close0"));

    // One the page closes itself leaves the desktop.
    click(*window, 400, 600);
    auto second = service.wait_shown(1, kWait);
    ASSERT_TRUE(second) << program.error_output() << accessible_showing(program.pid(), "alert", "");
    EXPECT_EQ(second->summary, "Lunch 1");
    ASSERT_TRUE(site.wait_report("show1"));
    EXPECT_TRUE(wait_until([&] { return service.closed() == std::vector<unsigned>{second->id}; }));
    EXPECT_TRUE(site.wait_report("close1"));
}

TEST(Notifications, ABlockedSiteHearsTheErrorAndTheDesktopNothing) {
    NotificationService service;
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kNotifier, kClickArea);
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 400, 600);
    ASSERT_TRUE(wait_accessible(program.pid(), "label",
                                "localhost:47810 wants to show notifications", kWait));
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Block"));
    auto error = site.wait_report("error0");
    ASSERT_TRUE(error) << program.error_output();
    EXPECT_EQ(*error, "denied");
    // The window's answer comes on its session connection after anything it asked the desktop
    // to show on the way to that error.
    ASSERT_TRUE(service.ping("com.orvanel.app", kWait)) << program.error_output();
    EXPECT_FALSE(service.wait_shown(0, 0ms)) << "a blocked site's notification reached the desktop";
    EXPECT_TRUE(site.reports("show0").empty());
}

}  // namespace
}  // namespace orvanel::e2e
