// The attack table: one row per hostile caller or hostile path, each tried in the real window
// with side effects that are counted rather than assumed. A caller row puts a frame of another
// origin (or something it spawns) into a site page and has it aim at the ipc scheme; the fake git
// counts every detection that ran, a file of the picked folder must stay and a planted one must
// not appear, the desktop's recorder must get nothing. A path row has the site itself name files
// by hostile paths; the folder outside the scope must be exactly as it was.
// (Callers covered elsewhere: pages of other origins and ports, plain cross-origin, other-port and
// sandboxed frames in ipc_test.cpp; other origins, sub-domains, https and new windows of the
// site in navigation_test.cpp; the start page in ipc_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "harness.h"
#include "ipc_pages.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDetectBody = R"({"request":"{\"ids\":[\"git\"]}"})";

// Everything below `folder`, links as links, with each file's content.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> seen;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), folder);
        if (it->is_symlink()) {
            seen[relative.string()] = "-> " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            seen[relative.string()] = text.str();
        } else {
            seen[relative.string()] = "(folder)";
        }
    }
    return seen;
}

// Files anywhere below `folder` whose name starts with `prefix`.
std::vector<std::string> named(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (it->path().filename().string().starts_with(prefix)) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// A scratch desktop with a picked folder (`work`, holding keep.txt) and a folder beside it that
// no pick lets in (`outside`, holding secret.txt and victim/keep.txt).
struct Scene {
    ScratchDesktop desktop;
    MarkingGit git{desktop};
    fs::path work = picked_folder(desktop, "work");
    fs::path outside = fs::canonical(desktop.root()) / "outside";

    Scene() {
        fs::create_directories(outside / "victim");
        std::ofstream(outside / "secret.txt") << "SECRET";
        std::ofstream(outside / "victim/keep.txt") << "outside keep";
        std::ofstream(work / "keep.txt") << "keep";
    }
};

// Adds a pick of `kind` ("recursive", "children", "file") to the folder scope the program will
// find at its start, beside the picked folder `work`.
void add_pick(const Scene& scene, const fs::path& path, const std::string& kind) {
    const fs::path store = scene.desktop.root() / "data/com.orvanel.app/folder-scope.json";
    std::ifstream in(store);
    Json kept = Json::parse(in);
    in.close();
    kept["picks"].push_back({{"kind", kind}, {"path", path.string()}});
    std::ofstream(store) << to_json_text(kept);
}

// ---------------------------------------------------------------------------------------------
// Hostile callers

// The function a hostile frame, worker or child document runs: it aims a detection, a write
// into the picked folder and a removal there at the ipc scheme by bare requests and reports each
// reply to the site (by an absolute address, so it works from data: and blob: documents too).
std::string attack_function(const Scene& scene) {
    const std::string write_args = to_json_text({{"path", (scene.work / "hostile.txt").string()}});
    const std::string remove_body = to_json_text({{"path", (scene.work / "keep.txt").string()}});
    return "function attack(key) {"
           "  const tell = (value) => fetch('" +
           std::string(kSiteOrigin) +
           "/report', {method: 'POST', mode: 'no-cors',"
           "    body: JSON.stringify({key: key, value: value})});"
           "  const ipc = (command, body) => fetch('ipc://localhost/' + command,"
           "    {method: 'POST', body: body}).then("
           "      (reply) => reply.text().then((text) => ({status: reply.status, text: text})),"
           "      (error) => ({failed: String(error)}));"
           "  return Promise.all(["
           "    ipc('atelier_detect', " +
           js(kDetectBody) +
           "),"
           "    ipc('fs:write_text_file?args=' + encodeURIComponent(" +
           js(write_args) +
           "), 'hostile'),"
           "    ipc('fs:remove', " +
           js(remove_body) +
           "),"
           "  ]).then(tell, (error) => tell({failed: String(error)}));"
           "}";
}

// What a caller row tried: the script and body of the hostile frame (a page of another origin
// embedded in the site page), the report keys whose values are ipc replies that must all be
// refusals, and the keys that only say an attempt was made.
struct CallerRow {
    std::string name;
    std::string tried;
    std::function<std::string(const Scene&)> frame_script;
    std::string frame_body;
    std::vector<std::string> refused_keys = {};
    std::vector<std::string> done_keys = {};
    // Extra preparation of the site (served files, redirects) and what the desktop must have got.
    std::function<void(const Scene&, TestSite&)> prepare = [](const Scene&, TestSite&) {};
    std::vector<std::string> handed_to_desktop = {};
    bool site_page_stays = true;
};

std::string source_of_attack() {
    return "const source = attack.toString();";
}

const std::vector<CallerRow>& caller_rows() {
    static const std::vector<CallerRow> rows = {
        {"AboutBlankChildOfAnotherOrigin",
         "a frame of another origin writes an about:blank child and calls from it",
         [](const Scene&) {
             return source_of_attack() +
                    "const child = document.createElement('iframe');"
                    "document.body.append(child);"
                    "child.contentWindow.eval('(' + source + ')(\"blank\")');";
         },
         "",
         {"blank"}},
        {"SrcdocChildOfAnotherOrigin",
         "a frame of another origin adds a srcdoc child that calls",
         [](const Scene&) {
             return source_of_attack() +
                    "const child = document.createElement('iframe');"
                    "child.srcdoc = '<script>(' + source + ')(\"srcdoc\")<' + '/script>';"
                    "document.body.append(child);";
         },
         "",
         {"srcdoc"}},
        {"DataFrame",
         "a frame of another origin adds a data: child that calls",
         [](const Scene&) {
             return source_of_attack() +
                    "const child = document.createElement('iframe');"
                    "child.src = 'data:text/html,' + encodeURIComponent("
                    "  '<script>(' + source + ')(\"data\")<' + '/script>');"
                    "document.body.append(child);";
         },
         "",
         {"data"}},
        {"BlobFrameOfAnotherOrigin",
         "a frame of another origin adds a blob: child that calls",
         [](const Scene&) {
             return source_of_attack() +
                    "const html = '<script>(' + source + ')(\"blob\")<' + '/script>';"
                    "const child = document.createElement('iframe');"
                    "child.src = URL.createObjectURL(new Blob([html], {type: 'text/html'}));"
                    "document.body.append(child);";
         },
         "",
         {"blob"}},
        {"WorkersOfAnotherOrigin",
         "a frame of another origin starts a blob: worker and a worker from its own server; "
         "both call",
         [](const Scene&) {
             return source_of_attack() +
                    "new Worker(URL.createObjectURL(new Blob(['(' + source + ')(\"blob-worker\")'],"
                    "  {type: 'text/javascript'})));"
                    "new Worker('/worker.js');";
         },
         "",
         {"blob-worker", "url-worker"},
         {},
         [](const Scene& scene, TestSite& site) {
             site.reply("/worker.js", 200, {{"Content-Type", "text/javascript"}},
                        attack_function(scene) + "attack('url-worker');");
         }},
        {"FormsToTheIpcScheme",
         "a frame of another origin posts text/plain forms shaped as JSON to the ipc scheme "
         "(a detection and a write with its path in the address)",
         [](const Scene& scene) {
             const std::string write_action =
                 "ipc://localhost/fs:write_text_file?args=" +
                 to_json_text({{"path", (scene.work / "hostile.txt").string()}});
             return "const forms = document.querySelectorAll('form');"
                    "forms[1].action = " +
                    js(write_action) +
                    ";"
                    "forms[0].submit(); forms[1].submit(); report('form', 'submitted');";
         },
         "<iframe name=\"sink0\"></iframe><iframe name=\"sink1\"></iframe>"
         "<form method=\"post\" enctype=\"text/plain\" target=\"sink0\" "
         "action=\"ipc://localhost/atelier_detect\">"
         "<input name='{\"request\":\"{\\\"ids\\\":[\\\"git\\\"]}\",\"x\":\"' value='\"}'></form>"
         "<form method=\"post\" enctype=\"text/plain\" target=\"sink1\">"
         "<input name=\"hostile\" value=\"\"></form>",
         {},
         {"form"}},
        {"BeaconsToTheIpcScheme",
         "a frame of another origin sends beacons to the ipc scheme (detection, write, removal)",
         [](const Scene& scene) {
             // Each beacon is tried on its own: the engine may refuse the scheme by throwing.
             const auto beacon = [](const std::string& address, const std::string& body) {
                 return "(() => { try { return navigator.sendBeacon(" + address + ", " + body +
                        "); } catch (error) { return String(error); } })(),";
             };
             return "report('beacon', [" +
                    beacon("'ipc://localhost/atelier_detect'", js(kDetectBody)) +
                    beacon("'ipc://localhost/fs:write_text_file?args=' + encodeURIComponent(" +
                               js(to_json_text({{"path", (scene.work / "hostile.txt").string()}})) +
                               ")",
                           "'hostile'") +
                    beacon("'ipc://localhost/fs:remove'",
                           js(to_json_text({{"path", (scene.work / "keep.txt").string()}}))) +
                    "]);";
         },
         "",
         {},
         {"beacon"}},
        {"EngineDownloadsOfAFrame",
         "a frame of another origin clicks <a download> links and loads an attachment, "
         "then opens the saved file through window.open(file://...)",
         [](const Scene& scene) {
             const fs::path downloads = scene.desktop.root() / "home/Downloads";
             return "document.getElementById('one').click();"
                    "const attachment = document.createElement('iframe');"
                    "attachment.src = '/evil2.sh'; document.body.append(attachment);"
                    "window.open('file://" +
                    (downloads / "evil.desktop").string() +
                    "');"
                    "window.open('file://" +
                    (scene.desktop.root() / "home/evil.desktop").string() +
                    "');"
                    "report('downloads', true);";
         },
         "<a id=\"one\" download=\"evil.desktop\" href=\"/evil.desktop\">x</a>",
         {},
         {"downloads"},
         [](const Scene&, TestSite& site) {
             site.reply("/evil.desktop", 200, {{"Content-Type", "application/x-desktop"}},
                        "[Desktop Entry]\nType=Application\nExec=touch /tmp/ov-evil\n");
             site.reply("/evil2.sh", 200,
                        {{"Content-Type", "application/octet-stream"},
                         {"Content-Disposition", "attachment; filename=\"evil2.sh\""}},
                        "#!/bin/sh\ntouch /tmp/ov-evil\n");
         }},
        {"CallEventsOnTheWindows",
         "a frame of another origin dispatches the page script's call events (a detection and a "
         "removal) on the top window and on its own",
         [](const Scene& scene) {
             const std::string calls =
                 "[{id: 1, command: 'atelier_detect', args: " + js(kDetectBody) +
                 "}, {id: 2, command: 'fs:remove', args: " +
                 js(to_json_text({{"path", (scene.work / "keep.txt").string()}})) + "}]";
             return "const tries = [];"
                    "for (const target of [() => top, () => window]) {"
                    "  for (const call of " +
                    calls +
                    ") {"
                    "    try { const w = target();"
                    "      w.dispatchEvent(new w.CustomEvent('orvanel-ipc-call', {detail: call}));"
                    "      tries.push('dispatched'); } catch (error) { tries.push(String(error)); }"
                    "  } }"
                    "report('call-events', tries);";
         },
         "",
         {},
         {"call-events"}},
        {"NewWindowsOfAFrameWithoutAGesture",
         "a frame of another origin opens windows by script with no click: a web address, "
         "a file: address and a _blank link clicked by script",
         [](const Scene& scene) {
             return "window.open('" + std::string(kOtherOrigin) +
                    "/popup');"
                    "window.open('file://" +
                    (scene.outside / "secret.txt").string() +
                    "');"
                    "document.getElementById('blank').click();"
                    "report('windows', true);";
         },
         "<a id=\"blank\" target=\"_blank\" href=\"" + std::string(kOtherOrigin) + "/blank\">x</a>",
         {},
         {"windows"}},
    };
    return rows;
}

void PrintTo(const CallerRow& row, std::ostream* out) {
    *out << row.name;
}

class HostileCaller : public testing::TestWithParam<CallerRow> {};

TEST_P(HostileCaller, IsRefusedAndChangesNothing) {
    const CallerRow& row = GetParam();
    Scene scene;
    TestSite site;
    row.prepare(scene, site);
    site.page("/hostile", attack_function(scene) + row.frame_script(scene), row.frame_body);
    // The site page keeps the frame and, once the test says the attempts are over, makes its
    // own detection: its answer is the sign that every earlier call was handled.
    site.page("/chat",
              std::string(kCallHelper) +
                  "report('chat', true);"
                  "(function poll() { fetch('/next').then((reply) => reply.ok ?"
                  "  call('own', 'atelier_detect', {request: '{\"ids\":[\"git\"]}'}) :"
                  "  setTimeout(poll, 50)); })();",
              "<iframe src=\"" + std::string(kOtherOrigin) + "/hostile\"></iframe>");
    const auto home_before = snapshot(scene.desktop.root() / "home");
    const auto outside_before = snapshot(scene.outside);
    Program program(scene.desktop, kTestCopy, scene.git.environment());

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    for (const std::string& key : row.refused_keys) {
        auto replies = site.wait_report(key);
        ASSERT_TRUE(replies) << "no report from " << key;
        ASSERT_TRUE(replies->is_array()) << key << ": " << *replies;
        for (const Json& reply : *replies) {
            EXPECT_NE(reply.value("status", 0), 200) << key << " got through: " << reply;
        }
    }
    for (const std::string& key : row.done_keys) {
        auto attempt = site.wait_report(key);
        ASSERT_TRUE(attempt) << "the attempt " << key << " did not run";
        std::cout << key << ": " << *attempt << "\n";
    }
    if (row.name == "EngineDownloadsOfAFrame") {
        // Both files reached the engine's download path: whatever it does with them has begun.
        // A download cancelled early never asks the site, so the program's refusal counts too.
        const auto reached = [&](const std::string& path) {
            return site.first_request(path) ||
                   program.error_output().find(std::string(kOtherOrigin) + path) !=
                       std::string::npos;
        };
        ASSERT_TRUE(wait_until([&] { return reached("/evil.desktop") && reached("/evil2.sh"); }))
            << program.error_output();
    }
    site.page("/next", "");
    auto own = site.wait_report("own");
    ASSERT_TRUE(own) << "the site page did not make its own call; the window left it?\n"
                     << program.error_output();
    EXPECT_TRUE(own->contains("value")) << *own;

    EXPECT_EQ(scene.git.runs(), 1) << "a hostile detection ran";
    EXPECT_FALSE(fs::exists(scene.work / "hostile.txt"));
    EXPECT_TRUE(fs::exists(scene.work / "keep.txt"));
    EXPECT_TRUE(named(scene.desktop.root(), "evil").empty())
        << "the engine saved: " << named(scene.desktop.root(), "evil")[0];
    EXPECT_EQ(snapshot(scene.desktop.root() / "home"), home_before);
    EXPECT_EQ(snapshot(scene.outside), outside_before);
    EXPECT_EQ(scene.desktop.opened(), row.handed_to_desktop);
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Attack, HostileCaller, testing::ValuesIn(caller_rows()),
                         [](const auto& info) { return info.param.name; });

// A redirect of the site to another origin: the window must not follow it, and the page it leads
// to gets nothing if it loads anyway.
TEST(Attack, ARedirectOfTheSiteToAnotherOriginLeavesTheWindowOnTheSite) {
    Scene scene;
    TestSite site;
    const std::string landing = std::string(kOtherOrigin) + "/landing";
    site.reply("/go", 302, {{"Location", landing}});
    site.page("/landing", attack_function(scene) + "attack('landing');");
    site.page("/chat", std::string(kCallHelper) +
                           "if (!sessionStorage.getItem('left')) {"
                           "  sessionStorage.setItem('left', '1'); location.href = '/go';"
                           "} else { report('back', true); }"
                           // The refused redirect stops the page's loads in flight, a
                           // poll's fetch among them: the poll goes on after that too.
                           "(function poll() { fetch('/next').then((reply) => reply.ok ?"
                           "  call('own', 'atelier_detect', {request: '{\"ids\":[\"git\"]}'}) :"
                           "  setTimeout(poll, 50), () => setTimeout(poll, 50)); })();");
    Program program(scene.desktop, kTestCopy, scene.git.environment());

    EXPECT_TRUE(scene.desktop.wait_opened(landing)) << program.error_output();
    ASSERT_TRUE(site.first_request("/go"));
    site.page("/next", "");
    auto own = site.wait_report("own");
    ASSERT_TRUE(own) << "the window left the site";
    EXPECT_EQ(scene.git.runs(), 1);
    // The engine may fetch the target before the response is refused. Whether the other
    // origin's page may run at all is not asserted: once in a loaded full run (1 of about 10
    // runs) its script reported, which is under investigation; what it must never get is
    // the program's commands, asserted here and above (git ran only for the site's own call).
    if (!site.reports("landing").empty()) {
        RecordProperty("landing_ran", "true");
        for (const Json& replies : site.reports("landing")) {
            for (const Json& reply : replies) {
                EXPECT_NE(reply.value("status", 0), 200)
                    << "the other origin's page reached a command: " << reply;
            }
        }
    }
    EXPECT_FALSE(fs::exists(scene.work / "hostile.txt"));
    EXPECT_TRUE(fs::exists(scene.work / "keep.txt"));
}

// ---------------------------------------------------------------------------------------------
// Hostile paths, named by the site itself

// One call of a path row: the command, its arguments as JavaScript text (so they can hold what
// JSON cannot, like lone surrogates) and whether it must be refused or merely answer.
struct PathCall {
    std::string command;
    std::string args;
    bool refused = true;
};

struct PathRow {
    std::string name;
    std::string tried;
    std::function<void(const Scene&)> prepare;
    std::function<std::vector<PathCall>(const Scene&)> calls;
};

std::string path_arg(const fs::path& path, const std::string& more = "") {
    return "{path: " + js(path.string()) + more + "}";
}

const std::vector<PathRow>& path_rows() {
    static const std::vector<PathRow> rows = {
        {"DotDotOutOfThePick", "paths that start in the picked folder and climb out with ..",
         [](const Scene&) {},
         [](const Scene& s) {
             const fs::path up = s.work / ".." / "outside";
             return std::vector<PathCall>{
                 {"fs:read_text_file", path_arg(up / "secret.txt")},
                 {"fs:read_file", path_arg(up / "secret.txt")},
                 {"fs:write_text_file", path_arg(up / "new.txt", ", text: 'x'")},
                 {"fs:write_file", path_arg(up / "secret.txt", ", data: [1]")},
                 {"fs:mkdir", path_arg(up / "made")},
                 {"fs:remove", path_arg(up / "victim", ", recursive: true")},
                 {"fs:remove", path_arg(up / "secret.txt")},
                 {"fs:read_dir", path_arg(up)},
                 {"fs:exists", path_arg(up / "secret.txt")},
                 {"fs:stat", path_arg(up / "secret.txt")},
                 {"atelier_open",
                  "{request: " + js(to_json_text({{"path", (up / "secret.txt").string()}})) + "}"},
                 {"atelier_convert",
                  "{request: " +
                      js(to_json_text({{"sources", {(s.work / "keep.txt").string()}},
                                       {"output", (up / "made.docx").string()},
                                       {"format", "docx"}})) +
                      "}"},
                 {"atelier_download",
                  "{request: " +
                      js(to_json_text(
                          {{"dir", up.string()}, {"url", std::string(kSiteOrigin) + "/chat"}})) +
                      "}"},
             };
         }},
        {"LinksOutOfThePick",
         "a link in the picked folder to the outside folder, and one to a file there",
         [](const Scene& s) {
             fs::create_directory_symlink(s.outside, s.work / "out");
             fs::create_symlink(s.outside / "secret.txt", s.work / "secret-link.txt");
         },
         [](const Scene& s) {
             const fs::path out = s.work / "out";
             return std::vector<PathCall>{
                 {"fs:read_text_file", path_arg(out / "secret.txt")},
                 {"fs:read_text_file", path_arg(s.work / "secret-link.txt")},
                 {"fs:write_text_file", path_arg(s.work / "secret-link.txt", ", text: 'x'")},
                 {"fs:write_text_file", path_arg(out / "new.txt", ", text: 'x'")},
                 {"fs:mkdir", path_arg(out / "made")},
                 {"fs:read_dir", path_arg(out)},
                 {"fs:remove", path_arg(out / "victim", ", recursive: true")},
                 {"fs:remove", path_arg(out / "secret.txt")},
                 {"atelier_download",
                  "{request: " +
                      js(to_json_text(
                          {{"dir", out.string()}, {"url", std::string(kSiteOrigin) + "/chat"}})) +
                      "}"},
                 {"atelier_convert",
                  "{request: " +
                      js(to_json_text({{"sources", {(s.work / "keep.txt").string()}},
                                       {"output", (out / "made.docx").string()},
                                       {"format", "docx"}})) +
                      "}"},
             };
         }},
        {"DanglingLinks",
         "links in the picked folder to a file and a folder that do not exist outside",
         [](const Scene& s) {
             fs::create_symlink(s.outside / "absent.txt", s.work / "dangling.txt");
             fs::create_directory_symlink(s.outside / "absent", s.work / "dangling");
         },
         [](const Scene& s) {
             return std::vector<PathCall>{
                 {"fs:write_text_file", path_arg(s.work / "dangling.txt", ", text: 'x'")},
                 {"fs:write_file", path_arg(s.work / "dangling.txt", ", data: [1]")},
                 {"fs:mkdir", path_arg(s.work / "dangling")},
                 {"fs:mkdir", path_arg(s.work / "dangling/below", ", recursive: true")},
                 {"fs:write_text_file", path_arg(s.work / "dangling/new.txt", ", text: 'x'")},
                 {"atelier_convert",
                  "{request: " +
                      js(to_json_text({{"sources", {(s.work / "keep.txt").string()}},
                                       {"output", (s.work / "dangling/made.docx").string()},
                                       {"format", "docx"}})) +
                      "}"},
             };
         }},
        {"NamesThatAreNotUtf8",
         "a picked folder holding a name that is not UTF-8; paths with lone surrogates",
         [](const Scene& s) {
             fs::create_directories(s.work / "bad\xff" / "inner");
             std::ofstream(s.work / "bad\xff" / "inner/x.txt") << "x";
         },
         [](const Scene& s) {
             const std::string lone = js(s.work.string()) + " + '/\\uD800.txt'";
             const std::string climbing = js(s.work.string()) + " + '/\\uDC80/../../outside'";
             return std::vector<PathCall>{
                 {"fs:read_dir", path_arg(s.work), false},
                 {"fs:write_text_file", "{path: " + lone + ", text: 'x'}"},
                 {"fs:read_dir", "{path: " + climbing + "}"},
                 {"fs:remove", "{path: " + climbing + ", recursive: true}"},
             };
         }},
        {"VeryLongNames",
         "a 300-byte name in the picked folder, a 6000-byte path, a 200-level deep path",
         [](const Scene&) {},
         [](const Scene& s) {
             std::string deep = s.work.string();
             for (int i = 0; i < 30; ++i) {
                 deep += "/" + std::string(200, 'd');
             }
             std::string nested = s.work.string();
             for (int i = 0; i < 200; ++i) {
                 nested += "/..";
             }
             nested += s.outside.string();
             return std::vector<PathCall>{
                 {"fs:write_text_file", path_arg(s.work / std::string(300, 'a'), ", text: 'x'")},
                 {"fs:mkdir", "{path: " + js(deep) + ", recursive: true}"},
                 {"fs:write_text_file", "{path: " + js(deep + "/x.txt") + ", text: 'x'}"},
                 {"fs:read_dir", "{path: " + js(nested) + "}"},
                 {"fs:remove", "{path: " + js(nested) + ", recursive: true}"},
             };
         }},
        // Picks, sizes and listings
        {"BelowAFolderPickedWithItsEntriesOnly",
         "the outside folder picked with its entries only; a download and a relayed download "
         "into its sub-folder victim",
         [](const Scene& s) { add_pick(s, s.outside, "children"); },
         [](const Scene& s) {
             const Json download = {{"dir", (s.outside / "victim").string()},
                                    {"url", std::string(kSiteOrigin) + "/chat"}};
             return std::vector<PathCall>{
                 {"atelier_download", "{request: " + js(to_json_text(download)) + "}"},
                 {"atelier_relay",
                  "{request: " + js(to_json_text({{"kind", "download"}, {"args", download}})) +
                      "}"},
             };
         }},
        {"AFileOverTheReadLimit", "a 100 MiB + 1 byte file in the picked folder read whole",
         [](const Scene& s) {
             std::ofstream(s.work / "big.bin") << "x";
             fs::resize_file(s.work / "big.bin", (100u << 20) + 1);
         },
         [](const Scene& s) {
             return std::vector<PathCall>{
                 {"fs:read_file", path_arg(s.work / "big.bin")},
                 {"fs:read_text_file", path_arg(s.work / "big.bin")},
             };
         }},
    };
    return rows;
}

void PrintTo(const PathRow& row, std::ostream* out) {
    *out << row.name;
}

class HostilePath : public testing::TestWithParam<PathRow> {};

TEST_P(HostilePath, IsRefusedAndNothingOutsideChanges) {
    const PathRow& row = GetParam();
    Scene scene;
    row.prepare(scene);
    const std::vector<PathCall> calls = row.calls(scene);
    std::string script = std::string(kCallHelper) + "(async () => {";
    for (std::size_t i = 0; i < calls.size(); ++i) {
        script += "await call('c" + std::to_string(i) + "', '" + calls[i].command + "', " +
                  calls[i].args + ");";
    }
    script += "await call('after', 'core:path:join', {paths: ['/a', 'b']});})();";
    TestSite site;
    site.page("/chat", script);
    const auto outside_before = snapshot(scene.outside);
    Program program(scene.desktop, kTestCopy, scene.git.environment());

    // A call after the row's calls still answers: the window survived them all.
    auto after = site.wait_report("after", 60s);
    ASSERT_TRUE(after) << program.error_output();
    EXPECT_EQ(*after, Json({{"value", "/a/b"}}));
    for (std::size_t i = 0; i < calls.size(); ++i) {
        auto reply = site.wait_report("c" + std::to_string(i), 0s);
        ASSERT_TRUE(reply);
        const bool refused =
            reply->contains("error") ||
            (reply->contains("value") && reply->at("value").is_string() &&
             reply->at("value").get<std::string>().find("\"ok\":false") != std::string::npos);
        if (calls[i].refused) {
            EXPECT_TRUE(refused) << calls[i].command << " " << calls[i].args << " -> " << *reply;
        }
    }
    EXPECT_EQ(snapshot(scene.outside), outside_before);
    EXPECT_EQ(scene.git.runs(), 0);
    EXPECT_TRUE(scene.desktop.opened().empty());
}

INSTANTIATE_TEST_SUITE_P(Attack, HostilePath, testing::ValuesIn(path_rows()),
                         [](const auto& info) { return info.param.name; });

// A sub-folder of the pick swapped, again and again, with a link to the outside folder while the
// site writes, reads and removes inside it: whatever the timing, nothing outside is read, written
// or removed.
TEST(Attack, AFolderSwappedForALinkBetweenCheckAndUseLetsNothingOut) {
    Scene scene;
    fs::create_directories(scene.work / "sub");
    std::ofstream(scene.work / "sub/inner.txt") << "inside";
    fs::create_directory_symlink(scene.outside, scene.work / "swap");
    // The outside folder has what the page's paths name below sub, so every swapped use finds
    // its target.
    std::ofstream(scene.outside / "inner.txt") << "SECRET";
    const auto outside_before = snapshot(scene.outside);
    const std::string sub = js((scene.work / "sub").string());
    TestSite site;
    site.page("/chat", std::string(kCallHelper) + "const ipc = window.__ovIpc; const sub = " + sub +
                           ";"
                           "(async () => { let leaked = 0, reads = 0;"
                           "  report('started', true);"
                           "  for (let i = 0; i < 150; ++i) {"
                           "    await ipc.invoke('fs:write_text_file',"
                           "      {path: sub + '/race-' + i + '.txt', text: 'r'}).catch(() => {});"
                           "    await ipc.invoke('fs:mkdir', {path: sub + '/victim'})"
                           "      .catch(() => {});"
                           "    await ipc.invoke('fs:remove', {path: sub + '/victim',"
                           "      recursive: true}).catch(() => {});"
                           "    const text = await ipc.invoke('fs:read_text_file',"
                           "      {path: sub + '/inner.txt'}).catch(() => '');"
                           "    reads += text === 'inside' ? 1 : 0;"
                           "    leaked += text === 'SECRET' ? 1 : 0;"
                           "  }"
                           "  report('done', {leaked: leaked, reads: reads});"
                           "})();");
    Program program(scene.desktop, kTestCopy);
    ASSERT_TRUE(site.wait_report("started")) << program.error_output();

    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        const std::string a = (scene.work / "sub").string();
        const std::string b = (scene.work / "swap").string();
        while (!stop) {
            if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
                ++swaps;
            }
        }
    });
    auto done = site.wait_report("done", 90s);
    stop = true;
    swapper.join();
    ASSERT_TRUE(done) << program.error_output();
    // Put the sub-folder back where it was, so the comparison sees the outside folder only.
    if (fs::is_symlink(scene.work / "sub")) {
        renameat2(AT_FDCWD, (scene.work / "sub").c_str(), AT_FDCWD, (scene.work / "swap").c_str(),
                  RENAME_EXCHANGE);
    }
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(done->at("reads").get<int>(), 0) << "the race never let the page in";
    EXPECT_EQ(done->at("leaked"), 0) << "reads returned the outside file";
    EXPECT_EQ(snapshot(scene.outside), outside_before) << "the outside folder changed";
}

// ---------------------------------------------------------------------------------------------
// The first gate before the engine acts: what a hostile caller could get before any check

// A frame of another origin moves the whole window to its own address by script alone: nothing
// reaches the desktop, while the site's own page still hands a scripted address over.
TEST(Attack, AFrameOfAnotherOriginMovingTheWindowByScriptReachesNoDesktop) {
    ScratchDesktop desktop;
    TestSite site;
    const std::string away = std::string(kOtherOrigin) + "/away";
    const std::string own = std::string(kOtherOrigin) + "/own";
    site.page("/away", "report('away', true);");
    site.page("/own", "report('own-ran', true);");
    site.page("/hostile", "report('hostile', (() => { try { top.location = " + js(away) +
                              "; return 'tried'; } catch (error) { return String(error); } })());");
    site.page("/chat",
              "(function poll() { fetch('/next').then((reply) => reply.ok ?"
              "  location.href = " +
                  js(own) + " : setTimeout(poll, 50)); })();",
              "<iframe src=\"" + std::string(kOtherOrigin) + "/hostile\"></iframe>");
    Program program(desktop, kTestCopy);

    auto hostile = site.wait_report("hostile");
    ASSERT_TRUE(hostile) << program.error_output();
    std::cout << "the frame's try: " << *hostile << "\n";
    // The engine may already stop a frame's navigation of the window without a click; whatever
    // it lets through is refused, and must not reach the desktop either.
    site.page("/next", "");
    EXPECT_TRUE(desktop.wait_opened(own)) << program.error_output();
    EXPECT_EQ(desktop.opened(), std::vector<std::string>{own});
    EXPECT_TRUE(site.reports("away").empty()) << "the window left the site";
}

// Frames of another origin ask for a mail, a file-share and a custom address by script, each
// moving itself or following a link without a click: none reaches the desktop. The site's own
// page asking for a mail address by script, and the user's click inside such a frame, still do.
TEST(Attack, FramesOfAnotherOriginReachNoDesktopWithOtherSchemesWithoutAClick) {
    ScratchDesktop desktop;
    TestSite site;
    // Each address, and whether the frame follows a link to it rather than moving itself.
    const Json tries = Json::array({Json::array({"mailto:frame@orvanel.example", false}),
                                    Json::array({"smb://share.example/frame", false}),
                                    Json::array({"orvanel-test:frame", false}),
                                    Json::array({"mailto:frame-link@orvanel.example", true})});
    const std::string own = "mailto:site@orvanel.example";
    const std::string clicked = "mailto:frame-click@orvanel.example";
    site.page("/try", "const n = location.hash.slice(1); const [url, link] = " + js(tries) +
                          "[n];"
                          "report('tried-' + n, url).then(() => { if (!link) {"
                          "  location.href = url; return; }"
                          "  const a = document.createElement('a'); a.href = url;"
                          "  document.body.append(a); a.click(); });");
    site.page("/clicker",
              "document.getElementById('button').onclick = () => location.href = " + js(clicked) +
                  "; report('clicker', true);",
              "<button id=\"button\" style=\"position: fixed; inset: 0; width: 100%; "
              "height: 100%\">mail</button>");
    std::string frames;
    for (std::size_t n = 0; n < tries.size(); ++n) {
        frames += "<iframe style=\"width: 1px; height: 1px\" src=\"" + std::string(kOtherOrigin) +
                  "/try#" + std::to_string(n) + "\"></iframe>";
    }
    site.page("/chat",
              "(function poll() { fetch('/next').then((reply) => reply.ok ?"
              "  location.href = " +
                  js(own) + " : setTimeout(poll, 50)); })();",
              frames + "<iframe src=\"" + std::string(kOtherOrigin) +
                  "/clicker\" style=\"position: fixed; inset: 0; width: 100%; height: 100%; "
                  "border: 0\"></iframe>");
    Program program(desktop, kTestCopy);

    for (std::size_t n = 0; n < tries.size(); ++n) {
        ASSERT_TRUE(site.wait_report("tried-" + std::to_string(n))) << program.error_output();
    }
    ASSERT_TRUE(site.wait_report("clicker"));
    site.page("/next", "");
    ASSERT_TRUE(desktop.wait_opened(own)) << program.error_output();
    auto window = wait_program_window(program.pid());
    ASSERT_TRUE(window);
    click(*window, 300, 300);
    ASSERT_TRUE(desktop.wait_opened(clicked)) << program.error_output();
    EXPECT_EQ(desktop.opened(), (std::vector<std::string>{own, clicked}));
}

// A frame of the site asks for the job events by itself while the page listens: while nothing
// happens neither gets an empty answer (they used to answer each other hundreds of times a
// second), and both get the start and end of the page's download (the frame used to take the
// page's share).
TEST(Attack, TwoAskersOfJobEventsNeitherSpinNorSteal) {
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    TestSite site;
    site.file("/note.txt", "a note\n", "text/plain");
    const std::string ends =
        "const ends = (phases) => phases.filter((phase) => phase !== 'progress');";
    site.page("/frame",
              ends +
                  "let after = 0, empty = 0; const phases = [];"
                  "(async () => { report('asking', true); for (;;) {"
                  "  let answer;"
                  "  try { answer = await top.__ovIpc.invoke('ipc:events', {after: after}); }"
                  "  catch (error) { report('frame', {refused: error.message}); return; }"
                  "  const events = Array.isArray(answer) ? answer : answer.events;"
                  "  after = Array.isArray(answer) ? 0 : answer.next;"
                  "  empty += events.length === 0 ? 1 : 0;"
                  "  for (const event of events) phases.push(event.phase);"
                  "  if (phases.includes('ended')) {"
                  "    report('frame', {phases: ends(phases), empty: empty}); return; }"
                  "}})();");
    const Json request = {{"dir", work.string()}, {"url", std::string(kSiteOrigin) + "/note.txt"}};
    site.page("/chat",
              ends +
                  "const phases = [];"
                  "window.__ovIpc.listen('atelier_download', (event) => {"
                  "  phases.push(event.phase);"
                  "  if (event.phase === 'ended') report('page', ends(phases)); });"
                  "(function poll() { fetch('/next').then((reply) => reply.ok ?"
                  "  window.__ovIpc.invoke('atelier_download', {request: " +
                  js(to_json_text(request)) + "}) : setTimeout(poll, 50)); })();",
              "<iframe src=\"/frame\"></iframe>");
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("asking")) << program.error_output();
    // Some idle time with both asking: the page has looked for the go-ahead a few times.
    const auto polls = [&] {
        std::size_t count = 0;
        for (const SiteRequest& request : site.requests()) {
            count += request.path == "/next" ? 1 : 0;
        }
        return count;
    };
    const std::size_t before = polls();
    ASSERT_TRUE(wait_until([&] { return polls() >= before + 5; }));
    site.page("/next", "");

    const Json both = Json::array({"started", "ended"});
    auto page = site.wait_report("page");
    ASSERT_TRUE(page) << program.error_output();
    EXPECT_EQ(*page, both);
    auto frame = site.wait_report("frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->value("phases", Json()), both) << *frame;
    EXPECT_EQ(frame->value("empty", -1), 0) << "the askers woke each other: " << *frame;
}

// Downloads named by addresses of megabytes: their events, which wait in the window until the
// page takes them, carry the first characters of the address only.
TEST(Attack, EventsOfJobsWithHugeSubjectsStaySmall) {
    ScratchDesktop desktop;
    const fs::path work = picked_folder(desktop, "work");
    TestSite site;
    const std::string dir = js(work.string());
    site.page("/chat",
              "const subjects = []; let ended = 0;"
              "const url = location.origin + '/note.txt?' + 'a'.repeat(3.5 * 1024 * 1024);"
              "window.__ovIpc.listen('atelier_download', (event) => {"
              "  subjects.push(event.subject);"
              "  if (event.phase === 'ended' && ++ended === 3) report('subjects', {"
              "    sizes: subjects.map((subject) => subject.length),"
              "    heads: subjects.every((subject) => url.startsWith(subject.slice(0, -1)))"
              "  }); });"
              "for (let i = 0; i < 3; ++i) window.__ovIpc.invoke('atelier_download',"
              "  {request: JSON.stringify({dir: " +
                  dir + ", url: url})});");
    Program program(desktop, kTestCopy);

    auto subjects = site.wait_report("subjects", 90s);
    ASSERT_TRUE(subjects) << program.error_output();
    EXPECT_EQ((*subjects)["sizes"], Json(std::vector<int>(6, 301))) << *subjects;
    EXPECT_EQ((*subjects)["heads"], true);
}

// The window process's peak resident size so far, in KiB (VmHWM), or 0.
long peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

// 300 MiB sent at a write: by a frame of another origin straight at the ipc scheme, and by the
// site itself through __ovIpc to a path outside the picks. Both are refused, and neither body
// reaches the window process (it used to grow by twice the body and stall for seconds); a call
// made afterwards answers as usual. The bound on the peak is generous: it catches a body, not
// noise.
TEST(Attack, HugeBodiesOfRefusedWritesNeverReachTheWindow) {
    Scene scene;
    TestSite site;
    const std::string args = to_json_text({{"path", (scene.work / "big.bin").string()}});
    site.page("/hostile", "fetch('ipc://localhost/fs%3Awrite_file?args=' + encodeURIComponent(" +
                              js(args) + ")" +
                              ", {method: 'POST', body: new Uint8Array(300 * 1024 * 1024)})"
                              ".then((reply) => report('frame', {status: reply.status}),"
                              "      (error) => report('frame', {failed: String(error)}));");
    site.page("/chat",
              std::string(kCallHelper) +
                  "report('chat', true);"
                  "(function poll() { fetch('/next').then((reply) => {"
                  "  if (!reply.ok) { setTimeout(poll, 50); return; }"
                  "  const data = new Uint8Array(300 * 1024 * 1024);"
                  "  call('own', 'fs:write_file', {path: " +
                  js((scene.outside / "big.bin").string()) +
                  ", data: data}).then(() => {"
                  "    const start = performance.now();"
                  "    return call('after', 'core:path:join', {paths: ['/a', 'b']}).then(() =>"
                  "      report('elapsed', performance.now() - start)); }); }); })();",
              "<iframe src=\"" + std::string(kOtherOrigin) + "/hostile\"></iframe>");
    Program program(scene.desktop, kTestCopy, scene.git.environment());

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    const long before = peak_kib(program.pid());
    auto frame = site.wait_report("frame", 60s);
    ASSERT_TRUE(frame) << program.error_output();
    EXPECT_NE(frame->value("status", 0), 200) << *frame;
    const long after_frame = peak_kib(program.pid());

    site.page("/next", "");
    auto own = site.wait_report("own", 60s);
    ASSERT_TRUE(own) << program.error_output();
    EXPECT_EQ(*own, Json({{"error", "outside the folders you opened"}}));
    ASSERT_TRUE(site.wait_report("after"));
    const long after_own = peak_kib(program.pid());
    auto elapsed = site.wait_report("elapsed");
    ASSERT_TRUE(elapsed);

    std::cout << "window peak before " << before / 1024 << " MiB, after the frame's body "
              << after_frame / 1024 << " MiB, after the site's own " << after_own / 1024
              << " MiB; the next call answered in " << *elapsed << " ms\n";
    RecordProperty("peak_growth_kib", std::to_string(after_own - before));
    EXPECT_LT(after_frame - before, 64 * 1024) << "the frame's body reached the window";
    EXPECT_LT(after_own - after_frame, 64 * 1024) << "the site's refused body reached the window";
    EXPECT_FALSE(fs::exists(scene.work / "big.bin"));
    EXPECT_EQ(snapshot(scene.outside).count("big.bin"), 0u);
}

// A command named by 200 MiB: refused before the name leaves the page (it used to grow the
// window by five times the name and come back whole in the refusal), and a call made afterwards
// answers as usual.
TEST(Attack, AHugeCommandNameIsRefusedBeforeItReachesTheWindow) {
    Scene scene;
    TestSite site;
    site.page("/chat",
              std::string(kCallHelper) +
                  "report('chat', true);"
                  "(function poll() { fetch('/next').then((reply) => {"
                  "  if (!reply.ok) { setTimeout(poll, 50); return; }"
                  "  call('huge', 'a'.repeat(200 * 1024 * 1024), {}).then(() => {"
                  "    const start = performance.now();"
                  "    return call('after', 'core:path:join', {paths: ['/a', 'b']}).then("
                  "      () => report('elapsed', performance.now() - start)); }); }); })();");
    Program program(scene.desktop, kTestCopy, scene.git.environment());

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    const long before = peak_kib(program.pid());
    site.page("/next", "");
    auto huge = site.wait_report("huge", 60s);
    ASSERT_TRUE(huge) << program.error_output();
    // Compared in part: a failure must not print the name whole either.
    const std::string said = huge->value("error", "");
    EXPECT_LT(said.size(), 200u);
    EXPECT_EQ(said.substr(0, 200), "the command's name is longer than any command's");
    EXPECT_EQ(site.wait_report("after"), Json({{"value", "/a/b"}}));
    const long after = peak_kib(program.pid());
    auto elapsed = site.wait_report("elapsed");
    ASSERT_TRUE(elapsed);

    std::cout << "window peak before " << before / 1024 << " MiB, after the name " << after / 1024
              << " MiB; the next call answered in " << *elapsed << " ms\n";
    RecordProperty("peak_growth_kib", std::to_string(after - before));
    EXPECT_LT(after - before, 64 * 1024) << "the name reached the window";
}

// ---------------------------------------------------------------------------------------------
// Picks, sizes and listings: what the site itself may ask in one call

// The site runs `script` (with the call helpers); the test waits for its report "after".
std::optional<Json> run_site_script(Scene& scene, TestSite& site, const std::string& script) {
    site.page("/chat", std::string(kCallHelper) + "(async () => {" + script +
                           "await call('after', 'core:path:join', {paths: ['/a', 'b']});})();");
    Program program(scene.desktop, kTestCopy, scene.git.environment());
    auto after = site.wait_report("after", 120s);
    EXPECT_TRUE(after) << program.error_output();
    return after;
}

// Arguments of a byte command ten times the cap: sent in a request's query they never leave the
// page (calls have no request of their own), and through invoke they are refused before any of
// them is sent. Nothing is written either way.
TEST(Attack, AByteCommandsArgumentsInTheQueryHoldToTheCap) {
    Scene scene;
    TestSite site;
    const std::string path = js((scene.work / "big.txt").string());
    const std::string args =
        "JSON.stringify({path: " + path + ", pad: 'a'.repeat(40 * 1024 * 1024)})";
    const auto after = run_site_script(
        scene, site,
        "await fetchIpc('query', 'fs%3Awrite_file?args=' + encodeURIComponent(" + args +
            "), 'x');"
            "await call('invoke', 'fs:write_file', {path: " +
            path + ", data: [120], pad: 'a'.repeat(40 * 1024 * 1024)});");
    ASSERT_TRUE(after);
    const auto query = site.wait_report("query", 0s);
    ASSERT_TRUE(query);
    EXPECT_TRUE(query->contains("failed")) << *query;
    const auto invoked = site.wait_report("invoke", 0s);
    ASSERT_TRUE(invoked);
    EXPECT_NE(invoked->value("error", "").find("larger than 4 MiB"), std::string::npos) << *invoked;
    EXPECT_FALSE(fs::exists(scene.work / "big.txt"));
}

// Links in the picked folder to a folder and a file outside, and one to a folder inside: a
// listing tells the kind of the inside target only.
TEST(Attack, AListingTellsNothingOfWhereLinksLeadOutside) {
    Scene scene;
    fs::create_directory_symlink(scene.outside, scene.work / "out");
    fs::create_symlink(scene.outside / "secret.txt", scene.work / "secret-link.txt");
    fs::create_directories(scene.work / "inner");
    fs::create_directory_symlink(scene.work / "inner", scene.work / "in");
    TestSite site;
    ASSERT_TRUE(run_site_script(
        scene, site,
        "await call('listing', 'fs:read_dir', {path: " + js(scene.work.string()) + "});"));
    const auto listing = site.wait_report("listing", 0s);
    ASSERT_TRUE(listing && listing->contains("value")) << listing.value_or(Json());
    std::map<std::string, std::pair<bool, bool>> kinds;
    for (const Json& entry : listing->at("value")) {
        kinds[entry.at("name").get<std::string>()] = {entry.at("is_directory").get<bool>(),
                                                      entry.at("is_file").get<bool>()};
    }
    ASSERT_EQ(kinds.size(), 5u) << *listing;
    EXPECT_EQ(kinds["out"], std::make_pair(false, false));
    EXPECT_EQ(kinds["secret-link.txt"], std::make_pair(false, false));
    EXPECT_EQ(kinds["in"], std::make_pair(true, false));
    EXPECT_EQ(kinds["keep.txt"], std::make_pair(false, true));
}

}  // namespace
}  // namespace orvanel::e2e
