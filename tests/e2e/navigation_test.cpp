// What may load in the window, and what goes to the desktop's default application instead.
#include <gtest/gtest.h>

#include <fstream>

#include "harness.h"

namespace orvanel::e2e {
namespace {

// A site page that follows each address in turn (by a link click, or by script for the
// entries marked so), then keeps reporting where it is.
std::string follow_script(const std::vector<std::pair<std::string, bool>>& addresses) {
    std::string list;
    for (const auto& [url, scripted] : addresses) {
        list += "['" + url + "', " + (scripted ? "true" : "false") + "],";
    }
    return "const addresses = [" + list +
           "];"
           "let next = 0;"
           "function follow() {"
           "  if (next === addresses.length) {"
           "    setInterval(() => report('here', location.href), 200); return;"
           "  }"
           "  const [url, scripted] = addresses[next++];"
           "  if (scripted) { location.href = url; } else {"
           "    const link = document.createElement('a'); link.href = url;"
           "    document.body.append(link); link.click(); }"
           "  setTimeout(follow, 1000);"
           "}"
           "report('chat', true); follow();";
}

// A site page whose whole window is a frame of another origin; each click on the frame (a
// real click, with the user gesture it carries) opens the next address of `addresses` in a new
// window and reports "clicked-<n>". The frame runs `frame_on_load` and the site page
// `page_on_load` first, without any gesture.
void serve_opening_frame(TestSite& site, const std::vector<std::string>& addresses,
                         const std::string& frame_on_load = "",
                         const std::string& page_on_load = "") {
    std::string list;
    for (const std::string& url : addresses) {
        list += Json(url).dump() + ",";
    }
    site.page("/opener",
              "const addresses = [" + list +
                  "]; let next = 0;"
                  "document.getElementById('button').onclick = () => {"
                  "  window.open(addresses[next]); report('clicked-' + next++, true); };" +
                  frame_on_load + "report('frame', true);",
              "<button id=\"button\" style=\"position: fixed; inset: 0; width: 100%; "
              "height: 100%\">open</button>");
    site.page("/chat", page_on_load + "report('chat', true);",
              "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/opener\" style=\"position: fixed; inset: 0; width: 100%; height: 100%; "
                  "border: 0\"></iframe>");
}

// Clicks the frame once per address and waits until the page saw each click.
void click_through(TestSite& site, const Program& program, std::size_t count) {
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    for (std::size_t i = 0; i < count; ++i) {
        click(*window, 200, 200);
        ASSERT_TRUE(site.wait_report("clicked-" + std::to_string(i))) << "click " << i;
    }
}

TEST(Navigation, OtherAddressesGoToTheDesktopAndTheWindowStays) {
    ScratchDesktop desktop;
    TestSite site;
    const std::vector<std::pair<std::string, bool>> addresses = {
        {std::string(kOtherOrigin) + "/elsewhere", false},  // another origin
        {"http://sub.localhost:47810/chat", false},         // a sub-domain
        {"https://localhost:47810/chat", false},            // https instead of http
        {"mailto:team@orvanel.example", false},
        {std::string(kOtherOrigin) + "/scripted", true},  // refused when its answer arrives
        {"http://unreachable.invalid/", true},            // refused when it fails
    };
    site.page("/chat", follow_script(addresses));
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    for (const auto& [url, scripted] : addresses) {
        EXPECT_TRUE(desktop.wait_opened(url)) << url << " was not handed to the desktop";
    }
    auto here = site.wait_report("here");
    ASSERT_TRUE(here);
    EXPECT_EQ(*here, std::string(kSiteOrigin) + "/chat");
    EXPECT_FALSE(site.first_request("/elsewhere")) << "a refused link was loaded";
    EXPECT_EQ(desktop.opened().size(), addresses.size());
}

// The engine itself refuses links from a web page to local files, before the navigation rule
// is asked: nothing loads and nothing is handed over.
TEST(Navigation, LinksToLocalFilesGoNowhere) {
    ScratchDesktop desktop;
    TestSite site;
    std::filesystem::path note = desktop.root() / "note.txt";
    std::ofstream(note) << "a note\n";
    site.page("/chat", follow_script({{"file://" + note.string(), false}}));
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    auto here = site.wait_report("here");
    ASSERT_TRUE(here);
    EXPECT_EQ(*here, std::string(kSiteOrigin) + "/chat");
    EXPECT_FALSE(desktop.wait_opened("file://" + note.string(), 1s));
}

TEST(Navigation, PagesOfTheShellOriginLoadInTheWindow) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report('chat', true).then(() => location.href = '/other?x=1');");
    site.page("/other", "report('other', location.href);");
    Program program(desktop, kTestCopy);
    auto other = site.wait_report("other");
    ASSERT_TRUE(other) << program.error_output();
    EXPECT_EQ(*other, std::string(kSiteOrigin) + "/other?x=1");
    EXPECT_TRUE(desktop.opened().empty());
}

TEST(Navigation, NewWindowsGoToTheDesktopAndNoneOpens) {
    ScratchDesktop desktop;
    TestSite site;
    const std::string half = "position: fixed; top: 0; width: 50%; height: 100%; display: block";
    site.page("/chat",
              "document.getElementById('open').onclick = () => {"
              "  window.open('/chat?popup=1'); report('clicked-0', true); };"
              "document.getElementById('blank').onclick = () => report('clicked-1', true);"
              "report('chat', true);",
              "<button id=\"open\" style=\"left: 0; " + half +
                  "\">open</button><a id=\"blank\" target=\"_blank\" href=\"" + kOtherOrigin +
                  "/blank\" style=\"right: 0; " + half + "\">new window</a>");
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 300, 400);
    ASSERT_TRUE(site.wait_report("clicked-0"));
    click(*window, 1000, 400);
    ASSERT_TRUE(site.wait_report("clicked-1"));
    EXPECT_TRUE(desktop.wait_opened(std::string(kSiteOrigin) + "/chat?popup=1"));
    EXPECT_TRUE(desktop.wait_opened(std::string(kOtherOrigin) + "/blank"));
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);
    EXPECT_EQ(site.reports("chat").size(), 1u) << "a second page of the site was opened";
}

// A page could otherwise have the desktop open a file it managed to place (a download, a
// shared folder): new windows for local addresses go nowhere, even with a click.
TEST(Navigation, NewWindowsNeverHandLocalAddressesToTheDesktop) {
    ScratchDesktop desktop;
    std::filesystem::path note = desktop.root() / "note.txt";
    std::ofstream(note) << "a note\n";
    TestSite site;
    const std::string after = std::string(kOtherOrigin) + "/after";
    const std::vector<std::string> addresses = {
        "file://" + note.string(), "file://localhost" + note.string(),
        after,  // the moment has passed once this one arrives
    };
    serve_opening_frame(site, addresses);
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    ASSERT_TRUE(site.wait_report("frame"));

    click_through(site, program, addresses.size());
    EXPECT_TRUE(desktop.wait_opened(after));
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{after});
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);
}

// As every browser's popup rule has it, a new window needs a click: a third-party frame (or the
// site's page) that asks for one by script alone gets nothing, while a real click still works.
TEST(Navigation, NewWindowsWithoutAClickGoNowhere) {
    ScratchDesktop desktop;
    TestSite site;
    const std::string clicked = std::string(kOtherOrigin) + "/clicked";
    serve_opening_frame(site, {clicked},
                        "window.open('/scripted');"
                        "const link = document.createElement('a'); link.target = '_blank';"
                        "link.href = '/scripted-link'; document.body.append(link); link.click();",
                        "window.open('/chat?popup=1');");
    Program program(desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    ASSERT_TRUE(site.wait_report("frame"));

    click_through(site, program, 1);
    EXPECT_TRUE(desktop.wait_opened(clicked));  // the moment has passed
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{clicked});
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);
    EXPECT_EQ(site.reports("chat").size(), 1u) << "a second page of the site was opened";
}

}  // namespace
}  // namespace orvanel::e2e
