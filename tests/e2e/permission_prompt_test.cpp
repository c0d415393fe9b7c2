// The engine's prompt for permissions in the real window, found and answered through the
// accessibility tree as a screen reader user would.
#include <gtest/gtest.h>

#include "accessibility.h"
#include "harness.h"

namespace orvanel::e2e {
namespace {

// Each click on the page makes the next request of `steps` and reports its outcome under
// "step<i>"; the queries' answers come with it.
constexpr const char* kRequests = R"(
const outcome = (promise) => promise.then(
    (value) => value && value.getTracks ? value.getTracks().map((t) => t.readyState).join() : String(value),
    (error) => error.name || 'code ' + error.code);
const query = (name) => navigator.permissions.query({name}).then((s) => s.state, (e) => e.name);
const steps = [
  () => Notification.requestPermission(),
  () => new Promise((ok, fail) => navigator.geolocation.getCurrentPosition(ok, fail)),
  () => navigator.mediaDevices.getUserMedia({video: true}),
  () => navigator.mediaDevices.getUserMedia({video: true, audio: true}),
  () => navigator.mediaDevices.getUserMedia({audio: true}),
  () => navigator.mediaDevices.getDisplayMedia({video: true}),
  () => new Promise((ok, fail) => navigator.geolocation.getCurrentPosition(ok, fail)),
  () => navigator.mediaDevices.getUserMedia({video: true}),
];
let next = 0;
for (const type of ['focus', 'blur']) window.addEventListener(type, () => report(type, next));
document.body.addEventListener('click', async () => {
  const index = next++;
  const result = await outcome(steps[index]());
  const queries = {};
  for (const name of ['notifications', 'geolocation', 'camera', 'microphone']) {
    queries[name] = await query(name);
  }
  report('step' + index, {result, queries, permission: Notification.permission});
});
(async () => {
  const queries = {};
  for (const name of ['notifications', 'geolocation', 'camera', 'microphone']) {
    queries[name] = await query(name);
  }
  report('ready', queries);
})();
)";

// Whether the showing widget of that role and name (its start) gets the keyboard's focus.
bool wait_focused(pid_t pid, const std::string& role, const std::string& name) {
    return wait_until([&] {
        auto widget = wait_accessible(pid, role, name, 0ms);
        return widget && widget->focused;
    });
}

constexpr const char* kClickArea = "<div style=\"height: 800px\"></div>";

struct Answer {
    const char* question;  // the prompt's text; empty: no prompt
    const char* button;    // what the user presses
    const char* result;
    const char* geolocation;  // what a query says afterwards
    const char* camera;
};

TEST(PermissionPrompt, AsksOnTheSitesPageAndAnswersThatOneRequest) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kRequests, kClickArea);
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en_GB"});
    auto ready = site.wait_report("ready");
    ASSERT_TRUE(ready) << program.error_output();
    // Before any request: the microphone is the site's, the rest would ask.
    EXPECT_EQ(*ready, Json({{"notifications", "prompt"},
                            {"geolocation", "prompt"},
                            {"camera", "prompt"},
                            {"microphone", "granted"}}));
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    // The engine keeps an answer for the page that got it, as browsers do for a document, so
    // a second request of the same kind is not asked again and a query says so; the shell
    // itself stores nothing.
    const Answer answers[] = {
        {"localhost:47810 wants to show notifications", "Allow", "granted", "prompt", "prompt"},
        {"localhost:47810 wants to know your location", "Block", "code 1", "denied", "prompt"},
        {"localhost:47810 wants to use your camera", "Allow", "live", "denied", "granted"},
        {"localhost:47810 wants to use your camera and microphone", "Close", "NotAllowedError",
         "denied", "granted"},
        {"", "", "live", "denied", "granted"},  // the microphone rule, without a prompt
        {"localhost:47810 wants to share your screen", "Allow", "live", "denied", "granted"},
        {"", "", "code 1", "denied", "granted"},
        {"", "", "live", "denied", "granted"},
    };
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        const Answer& answer = answers[i];
        const std::size_t focused = site.reports("focus").size();
        const std::size_t blurred = site.reports("blur").size();
        click(*window, 400, 600);
        if (*answer.question) {
            auto question = wait_accessible(program.pid(), "label", answer.question, kWait);
            ASSERT_TRUE(question) << "no prompt for step " << i << program.error_output();
            EXPECT_EQ(question->name, answer.question);
            // A screen reader hears it: an alert named by its question, which has the focus
            // (on Block, which a stray key cannot turn into a grant).
            auto bar = wait_accessible(program.pid(), "alert", answer.question, kWait);
            EXPECT_TRUE(wait_until([&] { return site.reports("blur").size() == blurred + 1; }))
                << "the page kept the focus " << i;
            ASSERT_TRUE(bar) << i;
            EXPECT_EQ(bar->name, answer.question) << i;
            EXPECT_TRUE(wait_focused(program.pid(), "push button", "Block")) << i;
            ASSERT_TRUE(press_accessible(program.pid(), "push button", answer.button)) << i;
            // The answer gives the focus back to the page.
            EXPECT_TRUE(wait_until([&] { return site.reports("focus").size() == focused + 1; }))
                << i;
        }
        auto step = site.wait_report("step" + std::to_string(i));
        ASSERT_TRUE(step) << i << program.error_output();
        EXPECT_EQ(step->at("result"), answer.result) << i;
        EXPECT_FALSE(accessible_showing(program.pid(), "alert", "")) << i;
        // A query says what a request would do now.
        const Json& queries = step->at("queries");
        EXPECT_EQ(queries.at("microphone"), "granted") << i;
        EXPECT_EQ(queries.at("camera"), answer.camera) << i;
        EXPECT_EQ(queries.at("geolocation"), answer.geolocation) << i;
        EXPECT_EQ(queries.at("notifications"), "granted") << i;
        EXPECT_EQ(step->at("permission"), "granted") << i;
    }
}

TEST(PermissionPrompt, SpeaksTheUsersLanguage) {
    const struct {
        const char* language;
        const char* question;
        const char* block;
    } cases[] = {
        {"fr_FR", "localhost:47810 souhaite connaître votre position", "Bloquer"},
        {"de_CH", "localhost:47810 möchte Ihren Standort kennen", "Blockieren"},
        {"it_IT", "localhost:47810 vuole conoscere la tua posizione", "Blocca"},
    };
    TestSite site;
    site.page("/chat",
              "navigator.geolocation.getCurrentPosition(() => report('geo', 'granted'),"
              "  (error) => report('geo', error.code));");
    std::size_t answered = 0;
    for (const auto& c : cases) {
        ScratchDesktop desktop;
        Program program(desktop, kTestCopy,
                        {accessibility_on(), std::string("LANGUAGE=") + c.language});
        ASSERT_TRUE(wait_accessible(program.pid(), "label", c.question, kWait))
            << c.language << program.error_output();
        ASSERT_TRUE(press_accessible(program.pid(), "push button", c.block)) << c.language;
        ++answered;
        ASSERT_TRUE(wait_until([&] { return site.reports("geo").size() == answered; }))
            << c.language;
        EXPECT_EQ(site.reports("geo").back(), 1) << c.language;
    }
}

// Each click reads the clipboard, as a paste button of the site's would.
constexpr const char* kReadsClipboard = R"(
let next = 0;
document.body.addEventListener('click', () => {
  const step = 'read' + next++;
  navigator.clipboard.readText().then((text) => report(step, text),
                                      (error) => report(step, error.name));
});
report('ready', location.origin);
)";

constexpr const char* kCopied = "copied elsewhere: 3 × 4 €";
constexpr const char* kClipboardQuestion =
    "localhost:47810 wants to see text and images copied to the clipboard";

// What another program put on the clipboard: the site's page asks for it, and gets it only when
// the user allows.
TEST(PermissionPrompt, ReadingTheClipboard) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", kReadsClipboard, kClickArea);
    ClipboardText clipboard(kCopied);
    ASSERT_TRUE(clipboard.held()) << "xclip did not take the clipboard";
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en_GB"});
    ASSERT_TRUE(site.wait_report("ready")) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);

    // The engine asks again for each read: a grant is for that one request.
    const struct {
        const char* button;
        const char* result;
    } answers[] = {{"Allow", kCopied}, {"Block", "NotAllowedError"}, {"Close", "NotAllowedError"}};
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        click(*window, 400, 600);
        auto question = wait_accessible(program.pid(), "label", kClipboardQuestion, kWait);
        ASSERT_TRUE(question) << "no prompt for read " << i << program.error_output();
        ASSERT_TRUE(press_accessible(program.pid(), "push button", answers[i].button)) << i;
        auto read = site.wait_report("read" + std::to_string(i));
        ASSERT_TRUE(read) << i << program.error_output();
        EXPECT_EQ(*read, answers[i].result) << i << program.error_output();
        EXPECT_TRUE(wait_until([&] { return !accessible_showing(program.pid(), "alert", ""); }))
            << i;
    }
}

// A frame of another site reads nothing, and the user is not asked in the site's name; the site's
// page, acted in after, still is.
TEST(PermissionPrompt, RefusesAThirdPartyFrameTheClipboardWithoutAsking) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/frame", kReadsClipboard, kClickArea);
    site.page("/chat", kReadsClipboard,
              "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/frame\" style=\"width: 1200px; height: 600px; border: 0\"></iframe>" +
                  kClickArea);
    ClipboardText clipboard(kCopied);
    ASSERT_TRUE(clipboard.held()) << "xclip did not take the clipboard";
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en_GB"});
    ASSERT_TRUE(wait_until([&] { return site.reports("ready").size() == 2; }))
        << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    // The frame's reads and the page's both report as read0 first: the frame's comes first.
    click(*window, 400, 300);  // in the frame
    ASSERT_TRUE(site.wait_report("read0")) << program.error_output();
    EXPECT_EQ(site.reports("read0"), std::vector<Json>{"NotAllowedError"});
    EXPECT_FALSE(accessible_showing(program.pid(), "alert", ""));

    click(*window, 400, 700);  // on the site's page, below the frame
    ASSERT_TRUE(wait_accessible(program.pid(), "label", kClipboardQuestion, kWait))
        << program.error_output();
    ASSERT_TRUE(press_accessible(program.pid(), "push button", "Allow"));
    ASSERT_TRUE(wait_until([&] { return site.reports("read0").size() == 2; }));
    EXPECT_EQ(site.reports("read0").back(), kCopied);
}

// A frame of another site on the site's page gets nothing, and the user is not asked.
TEST(PermissionPrompt, RefusesAThirdPartyFrameWithoutAsking) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/frame", kRequests, kClickArea);
    site.page("/chat", "",
              "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/frame\" style=\"width: 1200px; height: 800px; border: 0\"></iframe>");
    Program program(desktop, kTestCopy, {accessibility_on(), "LANGUAGE=en_GB"});
    auto ready = site.wait_report("ready");
    ASSERT_TRUE(ready) << program.error_output();
    // The engine answers the frame's queries itself, except the one for notifications, which
    // it asks in the name of the top-level page: that one cannot tell the frame apart.
    EXPECT_EQ(*ready, Json({{"notifications", "prompt"},
                            {"geolocation", "denied"},
                            {"camera", "denied"},
                            {"microphone", "denied"}}));
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    const char* refused[] = {"denied",          "code 1",          "NotAllowedError",
                             "NotAllowedError", "NotAllowedError", "NotAllowedError",
                             "code 1",          "NotAllowedError"};
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        click(*window, 400, 400);
        auto step = site.wait_report("step" + std::to_string(i));
        ASSERT_TRUE(step) << i << program.error_output();
        EXPECT_EQ(step->at("result"), refused[i]) << i;
        EXPECT_FALSE(accessible_showing(program.pid(), "alert", "")) << i;
        for (const char* name : {"geolocation", "camera", "microphone"}) {
            EXPECT_EQ(step->at("queries").at(name), "denied") << i << " " << name;
        }
    }
}

}  // namespace
}  // namespace orvanel::e2e
