// The development copy as a site's author meets it: pointed at a development server by its
// argument, saying in its title what it is, with the web inspector a key or a right click away,
// and with the product's rules for that origin. The product itself still reads no argument.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "ipc_pages.h"
#include "support/temp_dir.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDevelopmentCopy = OV_E2E_DEVELOPMENT;

// A copy of the program started with `arguments`: the harness starts programs without any, so
// a small wrapper turns them into its argument list and then becomes the program (same process).
Program with_arguments(const ScratchDesktop& desktop, const std::vector<std::string>& arguments,
                       const char* program = kDevelopmentCopy) {
    std::vector<std::string> environment = {"OV_E2E_RUN=" + std::string(program)};
    if (!arguments.empty()) {
        std::string lines;
        for (const std::string& argument : arguments) {
            lines += (lines.empty() ? "" : "\n") + argument;
        }
        environment.push_back("OV_E2E_ARGUMENTS=" + lines);
    }
    return Program(desktop, OV_E2E_WITH_ARGUMENTS, environment);
}

const std::string kDevelopmentTitle =
    "Orvanel (development copy of " + std::string(kSiteOrigin) + ")";

// A page in one flat colour, reporting the keys that reach it.
constexpr const char* kGreen = "#00c000";
void serve_green_page(TestSite& site) {
    site.page("/chat",
              "document.body.style.background = '#00c000';"
              "document.body.style.height = '100vh';"
              "document.body.style.margin = '0';"
              "window.addEventListener('keydown', (event) => report('key', event.key));"
              "report('shown', true);");
}

// The colour near the bottom of the window, where the inspector docks, in a fresh picture.
std::string colour_near_bottom(const std::string& name) {
    std::filesystem::path picture = artifact_path(name);
    screenshot(picture);
    return pixel_colour(picture, 640, 780);
}

// True once the inspector covers the page (docked in the window) or stands in a window of its
// own beside it.
bool inspector_shows(pid_t pid, unsigned long main_window, const std::string& picture) {
    // The inspector is a web page of its own: on a busy machine it takes a while to come up.
    return wait_until(
        [&] {
            for (unsigned long window : program_windows(pid)) {
                if (window != main_window &&
                    window_facts(window).title.find("Inspector") != std::string::npos) {
                    return true;
                }
            }
            return colour_near_bottom(picture) != kGreen;
        },
        60s);
}

// The program's window once it shows the green page all over.
std::optional<unsigned long> green_window(TestSite& site, const Program& program) {
    if (!site.wait_report("shown")) {
        return std::nullopt;
    }
    auto window = wait_program_window(program.pid());
    if (!window || !wait_until([] { return colour_near_bottom("green.png") == kGreen; })) {
        return std::nullopt;
    }
    return window;
}

TEST(DevelopmentCopy, ShowsTheGivenOriginUnderItsOwnTitleWithTheProductsRules) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/frame", std::string(kCallHelper) +
                            "fetchIpc('frame', 'atelier_detect', "
                            "JSON.stringify({request: '{\"ids\":[]}'}));");
    site.page("/chat",
              std::string(kCallHelper) +
                  "report('shell', window.__ovShell);"
                  "call('detect', 'atelier_detect', {request: JSON.stringify({ids: []})});"
                  "call('save', 'dialog:save', {});",
              "<iframe src=\"" + std::string(kOtherOrigin) + "/frame\"></iframe>");
    Program program = with_arguments(desktop, {kSiteOrigin});

    auto shell = site.wait_report("shell");
    ASSERT_TRUE(shell) << program.error_output();
    EXPECT_EQ(shell->at("origin"), kSiteOrigin);
    EXPECT_EQ(shell->at("start"), std::string(kSiteOrigin) + "/chat");
    EXPECT_EQ(site.wait_report("detect"), Json({{"value", "{\"tools\":[]}"}}));
    EXPECT_EQ(site.wait_report("save"), Json({{"error", not_allowed("dialog:save")}}));
    auto frame = site.wait_report("frame");
    ASSERT_TRUE(frame);
    // A frame of another origin has no way to the program: its request never leaves the page.
    EXPECT_TRUE(frame->contains("failed")) << *frame;

    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    EXPECT_EQ(window_facts(*window).title, kDevelopmentTitle);
    screenshot(artifact_path("development-copy.png"));
}

// Presses `keys` in the development copy's window: the inspector shows, and the page never
// sees the key itself (the modifiers reach it as they are pressed).
void inspector_opens_with(const std::string& keys, const std::string& picture) {
    ScratchDesktop desktop;
    TestSite site;
    serve_green_page(site);
    Program program = with_arguments(desktop, {kSiteOrigin});
    auto window = green_window(site, program);
    ASSERT_TRUE(window) << program.error_output();

    run_command("xdotool windowfocus --sync " + std::to_string(*window) + " key --clearmodifiers " +
                keys);
    EXPECT_TRUE(inspector_shows(program.pid(), *window, picture));
    for (const Json& key : site.reports("key")) {
        EXPECT_TRUE(key == "Control" || key == "Shift") << "the page saw " << key;
    }
}

TEST(DevelopmentCopy, OpensTheInspectorWithCtrlShiftI) {
    inspector_opens_with("ctrl+shift+i", "inspector-ctrl.png");
}

TEST(DevelopmentCopy, OpensTheInspectorWithF12) {
    inspector_opens_with("F12", "inspector-f12.png");
}

TEST(DevelopmentCopy, OpensTheInspectorFromTheContextMenu) {
    ScratchDesktop desktop;
    TestSite site;
    serve_green_page(site);
    Program program = with_arguments(desktop, {kSiteOrigin});
    auto window = green_window(site, program);
    ASSERT_TRUE(window) << program.error_output();

    run_command("xdotool mousemove --window " + std::to_string(*window) + " 400 300 click 3");
    ASSERT_TRUE(wait_until([&] { return program_windows(program.pid()).size() > 1; }))
        << "no context menu came up";
    screenshot(artifact_path("context-menu.png"));
    // "Inspect Element" is the menu's last entry.
    run_command("xdotool key Up key Return");
    EXPECT_TRUE(inspector_shows(program.pid(), *window, "inspector-context-menu.png"));
}

TEST(DevelopmentCopy, TheProductOpensNoInspector) {
    ScratchDesktop desktop;
    TestSite site;
    serve_green_page(site);
    Program program(desktop, kTestCopy);
    auto window = green_window(site, program);
    ASSERT_TRUE(window) << program.error_output();
    run_command("xdotool windowfocus --sync " + std::to_string(*window) +
                " key --clearmodifiers F12");
    // The key went through to the page: the window had it and did nothing else with it.
    EXPECT_EQ(site.wait_report("key"), Json("F12"));
    EXPECT_EQ(colour_near_bottom("product-f12.png"), kGreen);
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);
}

TEST(DevelopmentCopy, RefusesAnArgumentThatIsNoHttpOrigin) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "the origin is missing"},
        {{"ftp://localhost:47810"}, "is not an http or https address"},
        {{"localhost:47810"}, "is not an http or https address"},
        {{"http://localhost:47810/app"}, "is more than an origin"},
        {{kSiteOrigin, kOtherOrigin}, "one argument only"},
    };
    for (const auto& [arguments, why] : cases) {
        ScratchDesktop desktop;
        Program program = with_arguments(desktop, arguments);
        auto status = program.wait_exit();
        ASSERT_TRUE(status) << why;
        EXPECT_EQ(*status, 2) << why;
        EXPECT_NE(program.error_output().find(why), std::string::npos) << program.error_output();
        EXPECT_NE(program.error_output().find("usage: orvanel-dev ORIGIN"), std::string::npos);
        EXPECT_TRUE(program_windows(program.pid()).empty());
    }
}

// The picks of the installed product open nothing to the development copy, whose own pick goes
// into a store of its own, which the product never reads; its conversions use an office
// profile of their own.
TEST(DevelopmentCopy, KeepsItsOwnPicksAndSharesNoFileWithTheProduct) {
    ScratchDesktop desktop;
    const fs::path products = picked_folder(desktop, "product-notes");
    std::ofstream(products / "a.md") << "# Product\n";
    const fs::path product_store = desktop.root() / "data/com.orvanel.app/folder-scope.json";
    const std::string product_picks = test::read_file(product_store);
    const fs::path own = fs::canonical(desktop.root()) / "own-notes";
    fs::create_directories(own);
    std::ofstream(own / "b.md") << "# Own\n";
    const std::string outside = "outside the folders you opened";

    TestSite site;
    const std::string convert = to_json_text({{"sources", {(own / "b.md").string()}},
                                              {"output", (own / "b.pdf").string()},
                                              {"format", "pdf"}});
    site.page("/chat", std::string(kCallHelper) +
                           "call('product-read', 'fs:read_text_file', {path: " +
                           js((products / "a.md").string()) +
                           "})"
                           ".then(() => call('product-write', 'fs:write_text_file', {path: " +
                           js((products / "new.md").string()) +
                           ", text: 'x'}))"
                           ".then(() => call('picked', 'dialog:open', {directory: true, "
                           "recursive: true, default_path: " +
                           js(desktop.root().string()) +
                           "}))"
                           ".then(() => call('own', 'fs:read_text_file', {path: " +
                           js((own / "b.md").string()) +
                           "}))"
                           ".then(() => call('convert', 'atelier_convert', {request: " +
                           js(convert) + "}));");
    {
        Program development = with_arguments(desktop, {kSiteOrigin});
        auto read = site.wait_report("product-read");
        ASSERT_TRUE(read) << development.error_output();
        EXPECT_EQ(*read, Json({{"error", outside}}));
        EXPECT_EQ(site.wait_report("product-write"), Json({{"error", outside}}));
        EXPECT_FALSE(fs::exists(products / "new.md"));

        auto window = wait_program_window(development.pid());
        ASSERT_TRUE(window);
        auto dialog = wait_dialog(development.pid(), *window);
        ASSERT_TRUE(dialog) << "no dialog came up";
        ASSERT_TRUE(choose_in_dialog(*dialog, "own-notes", true));
        EXPECT_EQ(site.wait_report("picked"), Json({{"value", own.string()}}));
        EXPECT_EQ(site.wait_report("own"), Json({{"value", "# Own\n"}}));
        // Pandoc, then LibreOffice for the PDF.
        EXPECT_EQ(site.wait_report("convert", 90s), Json({{"value", R"({"ok":true})"}}));
    }
    const fs::path own_store =
        desktop.root() / "data/com.orvanel.app.development/folder-scope.json";
    EXPECT_NE(test::read_file(own_store).find(own.string()), std::string::npos)
        << test::read_file(own_store);
    EXPECT_EQ(test::read_file(own_store).find(products.string()), std::string::npos);
    EXPECT_EQ(test::read_file(product_store), product_picks) << "the product's picks changed";
    // Website data, the cache and the office profile under the development copy's names only.
    for (const fs::directory_entry& entry :
         fs::directory_iterator(desktop.root() / "data/com.orvanel.app")) {
        EXPECT_EQ(entry.path(), product_store) << "the development copy wrote into the product's";
    }
    EXPECT_FALSE(fs::exists(desktop.root() / "cache/com.orvanel.app"));
    EXPECT_TRUE(fs::exists(desktop.root() / "runtime/orvanel-atelier-office.development"));
    EXPECT_FALSE(fs::exists(desktop.root() / "runtime/orvanel-atelier-office"));

    // The product started after it: its own pick holds, the development copy's is not its.
    site.page("/chat", std::string(kCallHelper) + "call('product', 'fs:read_text_file', {path: " +
                           js((products / "a.md").string()) +
                           "}).then(() => call('other', 'fs:read_text_file', {path: " +
                           js((own / "b.md").string()) + "}));");
    Program product(desktop, kTestCopy);
    EXPECT_EQ(site.wait_report("product"), Json({{"value", "# Product\n"}}))
        << product.error_output();
    EXPECT_EQ(site.wait_report("other"), Json({{"error", outside}}));
}

// The development copy is never shipped: it checks for no update and says nothing about one,
// where the product built from the same sources says at start that it does not update itself.
TEST(DevelopmentCopy, SaysNothingAboutUpdates) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report(location.host, true);");
    Program product(desktop, kTestCopy);
    Program development = with_arguments(desktop, {kOtherOrigin});
    ASSERT_TRUE(site.wait_report("localhost:47810")) << product.error_output();
    ASSERT_TRUE(site.wait_report("127.0.0.1:47810")) << development.error_output();
    // Both were set up before their pages loaded: the product's line was written by then.
    EXPECT_NE(product.error_output().find("update check: this copy was built from source"),
              std::string::npos)
        << product.error_output();
    EXPECT_EQ(development.error_output().find("update check"), std::string::npos)
        << development.error_output();
}

TEST(DevelopmentCopy, RunsBesideTheProductWhichStillReadsNoArgument) {
    ScratchDesktop desktop;
    TestSite site;
    site.page("/chat", "report(location.host, window.__ovShell.origin);");
    // The argument would point the product elsewhere if it read one.
    Program product = with_arguments(desktop, {kOtherOrigin}, kTestCopy);
    EXPECT_EQ(site.wait_report("localhost:47810"), Json(kSiteOrigin)) << product.error_output();
    Program development = with_arguments(desktop, {kOtherOrigin});
    EXPECT_EQ(site.wait_report("127.0.0.1:47810"), Json(kOtherOrigin))
        << development.error_output();
    EXPECT_TRUE(wait_program_window(development.pid()));
    EXPECT_TRUE(wait_program_window(product.pid()));
}

}  // namespace
}  // namespace orvanel::e2e
