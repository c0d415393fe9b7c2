// The IPC layer seen from pages: the site's pages get the six atelier commands, every other
// caller gets nothing, and a refused call starts no job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "harness.h"
#include "ipc_pages.h"

namespace orvanel::e2e {
namespace {

namespace fs = std::filesystem;

// The result is a bare JavaScript expression without a semicolon, so a test can end it with ";",
// chain ".then(...)" to it or return it from an arrow function. The key is pasted between single
// quotes unescaped, so it must not contain a quote or a backslash. The promise it yields also
// resolves after a refused call, because call() turns a rejection into a report.
std::string detect_call(const std::string& key) {
    return "call('" + key + "', 'atelier_detect', {request: '{\"ids\":[\"git\"]}'})";
}

// How many candidates the catalogue names a program for on this system: a detection without
// ids reports every one of them.
std::size_t catalogue_candidates() {
    // Reading the catalogue from the source tree lets the expected number follow changes to the
    // catalogue instead of being fixed in the test.
    std::ifstream in(std::string(OV_SOURCE_DIR) + "/src/atelier/programs/atelier-tools.json");
    Json catalogue = Json::parse(in);
    std::size_t count = 0;
    for (const Json& kit : catalogue["kits"]) {
        for (const Json& role : kit["roles"]) {
            for (const Json& candidate : role["candidates"]) {
                // A candidate without "bin" becomes null here, so the next line can test it
                // without a lookup that throws.
                const Json bin = candidate.value("bin", Json());
                // A plain string counts for this system, and an object counts if it has a "linux"
                // entry. So "git" adds 1, {"linux": "x"} adds 1, and an object without "linux" or
                // a missing "bin" adds 0.
                count += bin.is_string() || bin.contains("linux") ? 1 : 0;
            }
        }
    }
    return count;
}

// The command answers with JSON text, not with an object, so the expected value is a string inside
// {value}. The whole text is compared: another key, a second tool or a real git found ahead of the
// fake one fails the test. The path comes from the MarkingGit at hand, which differs between
// scratch desktops.
Json detect_answer(const MarkingGit& git) {
    return Json{{"value", to_json_text({{"tools",
                                         {{{"found", true},
                                           {"id", "git"},
                                           {"path", git.program().string()},
                                           {"version", "git version 9.9"}}}}})}};
}

// The shape that call() reports when invoke rejects. A job that ran and failed has another shape:
// {value} holding a text with "ok":false.
Json error(const std::string& message) {
    return Json{{"error", message}};
}

TEST(Ipc, ASitePageGetsTheAnswersOfAllSixCommands) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    fs::path work = picked_folder(desktop, "work");
    std::ofstream(work / "note.md") << "# Note\n\nSome *text*.\n";
    TestSite site;
    // The body is 12 characters long (6 + 1 + 5), which is the size the download must report
    // below.
    site.raw_page("/files/report.txt", "twelve bytes");
    const std::string note = (work / "note.md").string();
    // The folder "out" is not made here, so the conversion has to create it.
    const Json convert = {
        {"sources", {note}}, {"output", (work / "out/note.docx").string()}, {"format", "docx"}};
    const Json download = {{"dir", work.string()},
                           {"url", std::string(kSiteOrigin) + "/files/report.txt"}};
    // Requests are encoded twice: to_json_text gives the JSON text, and js() makes that text a
    // quoted JavaScript string, since the commands take their request as a string. The calls start
    // one after another without waiting for each other, so their answers may come in another
    // order; the separate keys keep them apart.
    site.page("/chat", std::string(kCallHelper) + detect_call("detect") +
                           ";call('install', 'atelier_install', {request: ''});"
                           "call('open', 'atelier_open', {request: " +
                           js(to_json_text({{"path", note}, {"app", "git"}})) +
                           "});"
                           "call('convert', 'atelier_convert', {request: " +
                           js(to_json_text(convert)) +
                           "});"
                           "call('download', 'atelier_download', {request: " +
                           js(to_json_text(download)) +
                           "});"
                           "call('relay-install', 'atelier_relay', "
                           "{request: '{\"kind\":\"install\",\"args\":{\"id\":\"git\"}}'});"
                           "call('relay-bad', 'atelier_relay', {request: 'not json'});"
                           "call('relay-detect', 'atelier_relay', "
                           "{request: '{\"kind\":\"detect\",\"args\":{\"ids\":[\"git\"]}}'});");
    // The folder, the served file and the page are ready before this line, because the page makes
    // its calls as soon as the program loads it.
    Program program(desktop, kTestCopy, git.environment());

    auto detect = site.wait_report("detect");
    // ASSERT leaves the test when no report came, so the dereference below never meets an empty
    // result; the program's error output then tells why.
    ASSERT_TRUE(detect) << program.error_output();
    EXPECT_EQ(*detect, detect_answer(git));
    // An empty request is still a string, so it passes the IPC layer, and the command itself
    // answers that no program was named.
    EXPECT_EQ(site.wait_report("install"),
              Json({{"value", R"({"error":"no program named","ok":false})"}}));
    EXPECT_EQ(site.wait_report("open"), Json({{"value", R"({"ok":true})"}}));
    EXPECT_EQ(site.wait_report("convert", 60s), Json({{"value", R"({"ok":true})"}}));
    // file_size throws when the file is missing, so this line checks both that the document exists
    // and that it has content.
    EXPECT_GT(fs::file_size(work / "out/note.docx"), 0u);
    EXPECT_EQ(site.wait_report("download"),
              Json({{"value", R"({"name":"report.txt","ok":true,"size":12,"type":"text/html"})"}}));
    // The relay knows the "install" kind but does not carry it out: a valid id gets the demand to
    // confirm on the computer.
    EXPECT_EQ(site.wait_report("relay-install"),
              Json({{"value", R"({"error":"confirm on the computer","ok":false})"}}));
    // Text that is not JSON is answered by the command as a value with "ok":false; the promise
    // does not reject.
    EXPECT_EQ(site.wait_report("relay-bad"),
              Json({{"value", R"({"error":"bad request","ok":false})"}}));
    // A detection through the relay must give exactly the text that the direct command gives.
    EXPECT_EQ(site.wait_report("relay-detect"), detect_answer(git));
}

TEST(Ipc, TheFacilitiesStartInTheirOrder) {
    ScratchDesktop desktop;
    Program program(desktop, kProbe);
    // wait_line gives the rest of the line after the prefix, so one comparison covers the names,
    // their order and the absence of others.
    EXPECT_EQ(program.wait_line("facilities "), "opener,dialog,fs,persisted-scope")
        << program.error_output();
}

// A command under a name already taken would silently replace the checked one.
TEST(Ipc, ASecondCommandUnderATakenNameIsRefused) {
    ScratchDesktop desktop;
    Program program(desktop, kProbe);
    EXPECT_EQ(program.wait_line("twice "), "the command \"fs:stat\" is registered twice")
        << program.error_output();
}

TEST(Ipc, TheStartPageGetsNothing) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;  // where the start page hands over once the machine is online
    site.page("/chat", "");
    // This has to come before the program starts; otherwise the start page could hand over to the
    // site before its call is seen.
    set_online(false);  // the start page stays
    std::vector<std::string> environment = git.environment();
    // The probe script runs on the start page and later on the site's page. "kind" is set only in
    // the rejection branch, so the value "object" shows both that window.__ovIpc exists there and
    // that the call was refused.
    environment.push_back(
        "OV_PROBE_SCRIPT=return window.__ovIpc.invoke('atelier_detect', {request: '{}'})"
        ".then((v) => ({value: v}), (e) => ({error: e.message, kind: typeof window.__ovIpc}));");
    Program program(desktop, kProbe, environment);
    auto seen = program.wait_probe("orvanel://local/index.html");
    // The machine goes back online before the assertion, since a failed ASSERT returns at once and
    // would leave it offline. The hand-over to the site also depends on it.
    set_online(true);
    ASSERT_TRUE(seen) << program.error_output();
    EXPECT_EQ(seen->value("kind", ""), "object");
    EXPECT_FALSE(seen->value("error", "").empty()) << *seen;
    // The same call from the site, after the hand-over, is answered: by then a job the refused
    // call had started would have run the fake git too.
    auto later = program.wait_probe(std::string(kSiteOrigin) + "/chat");
    ASSERT_TRUE(later) << program.error_output();
    EXPECT_TRUE(later->contains("value")) << *later;
    // The one run belongs to the site's call. A second would mean that the start page's refused
    // call had started a job.
    EXPECT_EQ(git.runs(), 1);
}

// The navigation rule keeps other origins out of the window; with it switched off, the IPC
// layer still refuses them everything on its own.
TEST(Ipc, PagesOfOtherOriginsInTheWindowGetNothing) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    // The same host on another port is another origin, so this server tests that the port counts
    // too.
    TestSite other_port(kSitePort + 1);
    const std::string other_port_page = "http://localhost:" + std::to_string(kSitePort + 1);
    // One window visits three origins in turn: the site, the same server under another host name,
    // then the neighbouring port. Each page moves on only after its own call has settled, so
    // leaving the page does not cut the call off.
    site.page("/chat", std::string(kCallHelper) + detect_call("site") +
                           ".then(() => { location.href = '" + kOtherOrigin + "/other'; });");
    site.page("/other", std::string(kCallHelper) + detect_call("other") +
                            ".then(() => { location.href = '" + other_port_page + "/port'; });");
    other_port.page("/port", std::string(kCallHelper) + detect_call("port") + ";");
    std::vector<std::string> environment = git.environment();
    environment.push_back("OV_PROBE_ANY_PAGE=1");
    Program program(desktop, kProbe, environment);

    auto own = site.wait_report("site");
    ASSERT_TRUE(own) << program.error_output();
    EXPECT_EQ(*own, detect_answer(git));
    // The report comes from call(), which goes through window.__ovIpc. The object is therefore
    // present on the foreign page, and the refusal is an answer to the call rather than a missing
    // function.
    EXPECT_EQ(site.wait_report("other"), error(not_allowed("atelier_detect")));
    EXPECT_EQ(other_port.wait_report("port"), error(not_allowed("atelier_detect")));
    EXPECT_EQ(git.runs(), 1);
}

TEST(Ipc, FramesAndBareRequestsOfOtherCallersGetNothing) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    TestSite other_port(kSitePort + 1);
    // Every frame tries a bare request; a frame of the site's own origin also calls through the
    // page's __ovIpc, which only it can reach.
    const std::string frame_call =
        std::string(kCallHelper) +
        "const key = location.port + '-' + location.hostname +"
        "  (window.origin === 'null' ? '-null' : '');"
        "fetchIpc(key, 'atelier_detect', JSON.stringify({request: '{\"ids\":[\"git\"]}'}));"
        "let reachable = false; try { reachable = !!top.__ovIpc; } catch (error) {}"
        "if (reachable) top.__ovIpc.invoke('atelier_detect', {request: '{\"ids\":[\"git\"]}'})"
        "  .then((value) => report(key + '-top', {value: value}),"
        "        (error) => report(key + '-top', {error: error.message}));"
        "else report(key + '-top', 'unreachable');";
    // Both servers give out the same script, and the key tells the frames apart: port, host name
    // and "-null" for an opaque origin. The sandboxed frame on the site's port thus reports as
    // "47810-localhost-null". Reading top.__ovIpc across origins throws, hence the try in the
    // script.
    site.page("/frame", frame_call);
    other_port.page("/frame", frame_call);
    // The image sends a bare request without any script. It reports nothing, so the count of git
    // runs at the end is what covers it. The sandbox lacks allow-same-origin, which gives that
    // frame the origin "null" although its address is the site's own.
    site.page("/chat", "report('chat', true);",
              "<img src=\"ipc://localhost/atelier_detect\">"
              "<iframe src=\"" +
                  std::string(kOtherOrigin) +
                  "/frame\"></iframe>"
                  "<iframe src=\"http://localhost:" +
                  std::to_string(kSitePort + 1) +
                  "/frame\"></iframe>"
                  "<iframe sandbox=\"allow-scripts\" src=\"/frame\"></iframe>"
                  "<iframe src=\"/frame\"></iframe>");
    Program program(desktop, kTestCopy, git.environment());

    ASSERT_TRUE(site.wait_report("chat")) << program.error_output();
    // No bare request reaches the program, whoever sends it; the engine refuses the scheme.
    for (auto [server, key] : {std::pair{&site, "47810-127.0.0.1"},
                               {&other_port, "47811-localhost"},
                               {&site, "47810-localhost-null"},
                               {&site, "47810-localhost"}}) {
        auto bare = server->wait_report(key);
        ASSERT_TRUE(bare) << key;
        // "failed" means that fetch itself rejected. A refusal sent back as a reply would show up
        // as {status, text} and fail here.
        EXPECT_TRUE(bare->contains("failed")) << key << ": " << *bare;
        EXPECT_EQ(server->wait_report(std::string(key) + "-top"),
                  std::string(key) == "47810-localhost" ? detect_answer(git) : Json("unreachable"))
            << key;
    }
    // A frame of the site's own origin is the site, through the page's __ovIpc.
    EXPECT_EQ(git.runs(), 1);
}

TEST(Ipc, ARequestThatIsNotAStringIsRejectedAndStartsNoJob) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    // Promise.all holds back the "later" call until the six bad calls have settled. It cannot
    // reject on their account, because call() reports each error and resolves. 'none' passes no
    // arguments at all, while 'absent' passes an object without "request".
    site.page("/chat", std::string(kCallHelper) +
                           "Promise.all(["
                           "call('absent', 'atelier_detect', {}),"
                           "call('none', 'atelier_detect'),"
                           "call('object', 'atelier_detect', {request: {ids: ['git']}}),"
                           "call('number', 'atelier_relay', {request: 7}),"
                           "call('null', 'atelier_install', {request: null}),"
                           "call('unknown', 'atelier_nothing', {request: '{}'}),"
                           "]).then(() => " +
                           detect_call("later") + ").then(() => report('done', true));");
    Program program(desktop, kTestCopy, git.environment());

    ASSERT_TRUE(site.wait_report("done")) << program.error_output();
    // The text starts with the quote that closes the command's name, so each line below adds the
    // opening part: the command "atelier_detect + " needs the argument "request" as a string.
    const std::string needs = "\" needs the argument \"request\" as a string";
    EXPECT_EQ(site.wait_report("absent"), error("the command \"atelier_detect" + needs));
    EXPECT_EQ(site.wait_report("none"), error("the command \"atelier_detect" + needs));
    EXPECT_EQ(site.wait_report("object"), error("the command \"atelier_detect" + needs));
    EXPECT_EQ(site.wait_report("number"), error("the command \"atelier_relay" + needs));
    EXPECT_EQ(site.wait_report("null"), error("the command \"atelier_install" + needs));
    // The request here is a proper string, so only the name can be the reason. An unknown command
    // gets the same message as one that is not granted.
    EXPECT_EQ(site.wait_report("unknown"), error(not_allowed("atelier_nothing")));
    // A later call was answered: by then a job a refused call had started would have run the
    // fake git too.
    EXPECT_EQ(site.wait_report("later"), detect_answer(git));
    EXPECT_EQ(git.runs(), 1);
}

TEST(Ipc, OnlyTheGrantedFacilitiesAreReachable) {
    ScratchDesktop desktop;
    TestSite site;
    const std::vector<std::string> refused = {
        "dialog:save",       "dialog:message",  "dialog:ask",      "dialog:confirm",
        "fs:copy_file",      "fs:rename",       "fs:truncate",     "fs:watch",
        "core:window:close", "core:event:emit", "opener:open_url", "core:app:version",
    };
    std::string script = std::string(kCallHelper) + "Promise.all([";
    for (const std::string& command : refused) {
        // All commands share one set of arguments. The expected message is the one for a missing
        // permission, so a complaint about arguments would fail the test.
        script += "call('" + command + "', '" + command +
                  "', {path: '/tmp', url: 'https://example.org/', title: 't'}),";
    }
    // A granted command among the refused ones shows that the bridge works and that the refusals
    // are not a general failure. The paths resolve as /a/b with ../c to /a/c, then with d.txt to
    // /a/c/d.txt.
    script += "call('join', 'core:path:join', {paths: ['/a/b', '../c', 'd.txt']})";
    script += "]).then(() => report('done', true));";
    site.page("/chat", script);
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("done")) << program.error_output();
    for (const std::string& command : refused) {
        EXPECT_EQ(site.wait_report(command), error(not_allowed(command))) << command;
    }
    EXPECT_EQ(site.wait_report("join"), Json({{"value", "/a/c/d.txt"}}));
    EXPECT_TRUE(desktop.opened().empty());
    EXPECT_EQ(program_windows(program.pid()).size(), 1u);  // no dialog came up
}

TEST(Ipc, TwoDetectionsAtOnceBothComplete) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    // The page starts both calls before either is awaited. It uses invoke directly, so a success
    // reports an array of two texts and a failure a plain string, which the is_array check below
    // catches.
    site.page("/chat",
              std::string(kCallHelper) +
                  "Promise.all([window.__ovIpc.invoke('atelier_detect', {request: ''}),"
                  "window.__ovIpc.invoke('atelier_detect', {request: ''})])"
                  ".then((both) => report('both', both), (e) => report('both', e.message));");
    Program program(desktop, kTestCopy, git.environment());

    auto both = site.wait_report("both");
    ASSERT_TRUE(both) << program.error_output();
    ASSERT_TRUE(both->is_array()) << *both;
    ASSERT_EQ(both->size(), 2u);
    // Text that does not parse becomes null, which has no "tools", so the assertion below fails
    // with the value shown instead of an exception.
    Json first = parse_or_null(both->at(0).get<std::string>());
    Json second = parse_or_null(both->at(1).get<std::string>());
    ASSERT_TRUE(first.contains("tools")) << first;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first["tools"].size(), catalogue_candidates());
    // Each detection runs git itself; the second does not take over the result of the first.
    EXPECT_EQ(git.runs(), 2);
}

TEST(Ipc, AJobThatThrowsAnswersJobFailedWhileAnotherCompletes) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    fs::path work = picked_folder(desktop, "work");
    std::ofstream(work / "explode") << "x";
    TestSite site;
    // The two calls are separate statements, so the detection starts without waiting for the
    // broken job's answer.
    site.page("/chat", std::string(kCallHelper) + "call('broken', 'atelier_open', {request: " +
                           js(to_json_text({{"path", (work / "explode").string()}})) + "});" +
                           detect_call("detect") + ";");
    std::vector<std::string> environment = git.environment();
    environment.push_back("OV_PROBE_BREAKING_JOBS=1");
    Program program(desktop, kProbe, environment);

    auto broken = site.wait_report("broken");
    ASSERT_TRUE(broken) << program.error_output();
    // The exception ends as an ordinary answer with "ok":false, so the page's promise resolves and
    // the program keeps running for the detection below.
    EXPECT_EQ(*broken, Json({{"value", R"({"error":"job failed","ok":false})"}}));
    EXPECT_EQ(site.wait_report("detect"), detect_answer(git));
}

// A call's arguments have a cap: arguments past it are refused before they are sent, and the
// window keeps answering.
TEST(Ipc, ArgumentsBeyondTheirCapAreRefused) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    // The request is 5 * 1024 * 1024 = 5,242,880 characters, above the cap of 4 MiB (4,194,304
    // bytes). The detection starts only after this call has settled, so its answer shows the
    // window still works after the refusal.
    site.page("/chat", std::string(kCallHelper) +
                           "call('big', 'atelier_relay', {request: 'x'.repeat(5 * 1024 * 1024)})"
                           ".then(() => " +
                           detect_call("after") + ");");
    Program program(desktop, kTestCopy, git.environment());

    auto big = site.wait_report("big");
    ASSERT_TRUE(big) << program.error_output();
    EXPECT_EQ(*big, error("the call's arguments are larger than 4 MiB; send file contents with "
                          "the commands that carry bytes"));
    EXPECT_EQ(site.wait_report("after"), detect_answer(git));
}

// A write of a large file outside the folder scope is refused on its path alone, before its
// body is read; a call sent meanwhile answers too.
TEST(Ipc, ALargeWriteOutsideTheScopeIsRefusedBeforeItsBodyIsRead) {
    ScratchDesktop desktop;
    fs::path work = picked_folder(desktop, "work");
    // The folder lies in the scratch desktop but was never picked. It is created so that a missing
    // folder cannot be the reason for the refusal, and the canonical path keeps links out of the
    // comparison.
    fs::path outside = fs::canonical(desktop.root()) / "outside";
    fs::create_directories(outside);
    TestSite site;
    // settled() turns success and failure alike into a value, so Promise.all waits for both calls
    // even though the write is refused. The body is 128 MiB, far beyond the 4 MiB cap on plain
    // arguments, yet the expected error is the one about the folder.
    site.page("/chat",
              std::string(kCallHelper) +
                  "const order = [];"
                  "const settled = (key, promise) => promise.then((v) => ({value: v}),"
                  "  (e) => ({error: e.message})).then((r) => { order.push(key); return r; });"
                  "const write = settled('write', window.__ovIpc.invoke('fs:write_file', {path: " +
                  js((outside / "big.bin").string()) +
                  ", data: new Uint8Array(128 * 1024 * 1024)}));"
                  "const exists = settled('exists', window.__ovIpc.invoke('fs:exists', {path: " +
                  js(work.string()) +
                  "}));"
                  "Promise.all([write, exists]).then(([w, e]) =>"
                  "  report('both', {write: w, exists: e, order: order}));");
    Program program(desktop, kTestCopy);

    auto both = site.wait_report("both", 60s);
    ASSERT_TRUE(both) << program.error_output();
    EXPECT_EQ(both->at("write"), error("outside the folders you opened"));
    EXPECT_EQ(both->at("exists"), Json({{"value", true}}));
    // Only the number of settled calls is checked, because either may finish first.
    EXPECT_EQ(both->at("order").size(), 2u);
    EXPECT_FALSE(fs::exists(outside / "big.bin"));
}

// Arguments nested deeper than the cap (200 levels in the call's arguments, 60,000 inside an
// atelier request) are a bad request; the program stays up and keeps answering.
TEST(Ipc, DeeplyNestedArgumentsAreABadRequest) {
    ScratchDesktop desktop;
    MarkingGit git(desktop);
    TestSite site;
    // The first call nests real arrays: 200 wraps around an empty one give 201 levels, above the
    // limit of 128. The second hides 60,000 brackets inside a string, so the call's own arguments
    // stay flat and the depth is met only when the request is parsed. The calls run in sequence,
    // so "after" tests the program once it has dealt with both.
    site.page("/chat", std::string(kCallHelper) +
                           "const deep = (n) => '['.repeat(n) + ']'.repeat(n);"
                           "let nested = []; for (let i = 0; i < 200; ++i) nested = [nested];"
                           "call('args', 'core:path:join', {paths: nested})"
                           ".then(() => call('relay', 'atelier_relay', {request: "
                           "'{\"kind\":\"detect\",\"args\":' + deep(60000) + '}'}))"
                           ".then(() => " +
                           detect_call("after") + ");");
    Program program(desktop, kTestCopy, git.environment());

    auto args = site.wait_report("args");
    ASSERT_TRUE(args) << program.error_output();
    // Depth in the arguments rejects the call itself, while depth inside the request, below, comes
    // back as the command's own answer.
    EXPECT_EQ(*args, error("bad request: the arguments nest deeper than 128 levels"));
    EXPECT_EQ(site.wait_report("relay"),
              Json({{"value", R"({"error":"bad request","ok":false})"}}));
    EXPECT_EQ(site.wait_report("after"), detect_answer(git));
}

// An array of byte values must hold bytes only: anything else is refused before the call is
// sent, and nothing is written.
TEST(Ipc, ByteArraysHoldOnlyBytes) {
    ScratchDesktop desktop;
    fs::path work = picked_folder(desktop, "work");
    // Each case pairs JavaScript source with the detail expected in the error; an empty detail
    // marks the array that must be accepted. Positions count from 0, so [65, -1] names item 1. A
    // nested array is called an object, as JavaScript's typeof does, and the string '3' is not
    // converted to a number.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[256, 65]", "item 0 is 256"},
        {"[65, -1]", "item 1 is -1"},
        {"[1.5]", "item 0 is 1.5"},
        {"[1, 2, '3']", "item 2 is a string"},
        {"[null]", "item 0 is null"},
        {"[[1]]", "item 0 is an object"},
        {"[0, 255]", ""},
    };
    std::string script = std::string(kCallHelper) + "Promise.all([";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case writes to a file of its own, so the accepted write cannot hide a refused one
        // that left a file behind.
        script += "call('case" + std::to_string(i) + "', 'fs:write_file', {path: " +
                  js((work / ("case" + std::to_string(i))).string()) + ", data: " + cases[i].first +
                  "}),";
    }
    script += "]).then(() => report('done', true));";
    TestSite site;
    site.page("/chat", script);
    Program program(desktop, kTestCopy);

    ASSERT_TRUE(site.wait_report("done")) << program.error_output();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string key = "case" + std::to_string(i);
        if (cases[i].second.empty()) {
            EXPECT_EQ(site.wait_report(key), Json({{"value", nullptr}}));
            // Two bytes show that 0 and 255 were written raw. As UTF-8 text, 255 would take two
            // bytes and the file would have three.
            EXPECT_EQ(fs::file_size(work / key), 2u);
            continue;
        }
        // For [256, 65] the message ends in "(item 0 is 256)": the first bad item is named, and
        // the valid 65 after it does not save the call.
        EXPECT_EQ(site.wait_report(key),
                  error("the argument \"data\" must hold bytes, integers from 0 to 255 (" +
                        cases[i].second + ")"))
            << cases[i].first;
        EXPECT_FALSE(fs::exists(work / key)) << cases[i].first;
    }
}

}  // namespace
}  // namespace orvanel::e2e
