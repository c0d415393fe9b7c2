/*
 * Sends whole calls through IpcRouter::admit, with permission sets, commands and a job channel in
 * place, and checks the status and text of the reply. A call has to come from the page shown, be
 * permitted, name a known command and bring proper arguments before the command runs. Refusals
 * over the caller or the permission answer 403, unknown commands and bad arguments 400. The
 * fixture's commands record what they were given, so a test can also show that a refused call ran
 * nothing and opened no file contents.
 */
#include "shell/ipc/router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// An origin without a trailing slash, since the caller check compares it exactly; kPage below is a
// page of this origin.
constexpr const char* kSite = "http://localhost:47810";
constexpr const char* kPage = "http://localhost:47810/chat";

// "allow-ghost" grants a command that is never added to a router, which separates a permitted name
// from a known one. The deny entry takes effect just where a test lists it.
const std::vector<CommandPermission> kManifest = {
    {"allow-atelier-detect", {"atelier_detect"}, {}},
    {"allow-atelier-download", {"atelier_download"}, {}},
    {"fs:allow-write-file", {"fs:write_file"}, {}},
    {"allow-ghost", {"ghost"}, {}},
    {"deny-atelier-detect", {}, {"atelier_detect"}},
};

// A router with the site's set and commands that record what they were given.
struct Routed {
    // The router's constructor takes the scope, and members are built in the order they are
    // declared, so the scope has to stand before the router.
    scope::FolderScope scope;
    std::shared_ptr<JobEvents> events = JobEvents::create();
    IpcRouter router{kManifest, scope};
    std::vector<IpcCall> ran;
    std::vector<std::string> windows;
    // How often a command's contents were opened. It stays at 0 as long as no call for a
    // body-carrying command gets through.
    int bodies_opened = 0;

    // The argument replaces the list of granted permissions, but the same three commands are added
    // either way. A test can thus have a command that exists and is not permitted.
    explicit Routed(std::vector<std::string> permissions = {"allow-atelier-detect",
                                                            "allow-atelier-download",
                                                            "fs:allow-write-file", "allow-ghost"}) {
        router.add_permission_set(
            {"site", "", {"main"}, false, {std::string(kSite) + "/*"}, std::move(permissions)});
        for (const char* name : {"atelier_detect", "atelier_download"}) {
            EXPECT_TRUE(router.add_command({.name = name, .run = recorder()}));
        }
        EXPECT_TRUE(router.add_command(
            {.name = "fs:write_file", .body = CarriedBody::bytes, .run = recorder()}));
    }

    // The recorder holds a pointer to this fixture, so a Routed must stay where it was built. It
    // responds before returning, which call() relies on.
    std::function<void(const CommandContext&, IpcCall, IpcRespond)> recorder() {
        return [this](const CommandContext& context, IpcCall call, IpcRespond respond) {
            windows.push_back(context.window);
            ran.push_back(std::move(call));
            respond(IpcReply::text("ran"));
        };
    }

    IpcReply call(std::string_view origin, std::optional<std::string_view> page,
                  std::string_view command, std::string_view args = "{}",
                  std::string_view label = "main") {
        // Stays empty when no page is given, and the router then gets a null window, as for a call
        // from outside the program's windows.
        std::optional<CallingWindow> window;
        if (page) {
            window.emplace(CallingWindow{label, *page, *events});
        }
        // The callback writes into this local, so an answer must arrive before admit returns; one
        // given later would write to a variable that no longer exists.
        std::optional<IpcReply> answer;
        router.admit({.origin = origin,
                      .window = window ? &*window : nullptr,
                      .command = command,
                      .args = args,
                      .open_body =
                          [this] {
                              // Counts the opening and hands back an empty reader, as no test
                              // reads the contents.
                              ++bodies_opened;
                              return BodyReader();
                          }},
                     [&answer](IpcReply reply) { answer = std::move(reply); });
        EXPECT_TRUE(answer) << "no answer";
        // After a missing answer the test goes on with a default reply, so the comparisons that
        // follow can still report.
        return answer.value_or(IpcReply{});
    }
};

std::string not_allowed(const std::string& command) {
    return "the command \"" + command + "\" is not allowed for this page";
}

// Who may call what: one row per caller and command; a refused row runs nothing.
TEST(IpcRouter, AdmitsOnlyTheCallersAndCommandsItShould) {
    const std::string page_shown = "the call does not come from the page shown in the window";
    // The defaults describe a call that succeeds, so an accepted row needs just its first fields.
    // Rows are filled by position, which is why a refused row has to spell out the label and
    // arguments to reach the status.
    struct Case {
        const char* what;
        std::string origin;
        std::optional<std::string> page;  // none: no window of the program
        std::string command;
        std::string label = "main";
        std::string args = "{}";
        int status = 200;
        std::string body = "ran";
    };
    // The page on another site passes the caller check, since its origin fits its own address, and
    // fails at the set's address pattern. Neither "fs:remove" nor "ghost" was added as a command:
    // the permission is asked first, so just a page that holds the grant is told that the command
    // is unknown. The longest name added is "atelier_download" with 16 characters, so 17 is the
    // first length refused by itself.
    const std::vector<Case> cases = {
        {"the site's page", kSite, kPage, "atelier_detect"},
        {"another origin in the window", "http://localhost:47811", kPage, "atelier_detect", "main",
         "{}", 403, page_shown},
        {"a sandboxed document", "null", kPage, "atelier_detect", "main", "{}", 403, page_shown},
        {"no origin at all", "", kPage, "atelier_detect", "main", "{}", 403, page_shown},
        {"the window on another site", "https://evil.example", "https://evil.example/",
         "atelier_detect", "main", "{}", 403, not_allowed("atelier_detect")},
        {"the window on the start page", "null", "orvanel://local/index.html", "atelier_detect",
         "main", "{}", 403, page_shown},
        {"no window of the program", kSite, std::nullopt, "atelier_detect", "main", "{}", 403,
         page_shown},
        {"another window", kSite, kPage, "atelier_detect", "other", "{}", 403,
         not_allowed("atelier_detect")},
        {"a command no permission grants", kSite, kPage, "fs:remove", "main", "{}", 403,
         not_allowed("fs:remove")},
        {"a granted command this build lacks", kSite, kPage, "ghost", "main", "{}", 400,
         "unknown command \"ghost\""},
        {"a name longer than any command's", kSite, kPage, std::string(17, 'a'), "main", "{}", 403,
         command_name_too_long()},
        {"arguments that are no object", kSite, kPage, "atelier_detect", "main", "[1]", 400,
         "the arguments must be a JSON object"},
        {"arguments over the cap", kSite, kPage, "atelier_detect", "main",
         std::string(kMaxArguments + 1, ' '), 400, arguments_too_large(kMaxArguments)},
        {"the events of a page that may start long jobs", kSite, kPage, "ipc:events", "main", "{}",
         400, "unknown command \"ipc:events\""},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so that the counts below belong to this call alone.
        Routed routed;
        const IpcReply reply = routed.call(c.origin, c.page, c.command, c.args, c.label);
        EXPECT_EQ(reply.status, c.status) << c.what;
        // Both sides are cut to 400 characters, which keeps the output of a failing row readable.
        EXPECT_EQ(reply.body.substr(0, 400), c.body.substr(0, 400)) << c.what;
        EXPECT_EQ(routed.ran.size(), c.status == 200 ? 1u : 0u) << c.what;
        EXPECT_EQ(routed.bodies_opened, 0) << c.what;
    }
}

// A deny wins over an allow, and the events go only to pages that may start a followed job.
TEST(IpcRouter, DeniesWhatASetDeniesAndTheEventsOfPagesWithoutLongJobs) {
    Routed denying({"allow-atelier-detect", "deny-atelier-detect"});
    EXPECT_EQ(denying.call(kSite, kPage, "atelier_detect").body, not_allowed("atelier_detect"));
    Routed detect_only({"allow-atelier-detect"});
    // Detect starts no followed job, so the events are refused as not allowed. In the table above
    // the set also grants the download, and the same call gets as far as "unknown command",
    // because no events command was added.
    EXPECT_EQ(detect_only.call(kSite, kPage, "ipc:events").body, not_allowed("ipc:events"));
}

// The command hears where the call came from; the file contents are opened for a command that
// carries them, and only once every check passed.
TEST(IpcRouter, GivesTheCommandItsCallerAndOpensTheContentsOnlyForItsCommands) {
    Routed routed;
    EXPECT_EQ(routed.call(kSite, kPage, "fs:write_file", R"({"path":"/a"})").body, "ran");
    EXPECT_EQ(routed.bodies_opened, 1);
    EXPECT_EQ(routed.call(kSite, kPage, "atelier_detect", R"({"request":"{}"})").body, "ran");
    EXPECT_EQ(routed.bodies_opened, 1);
    // The origin differs from the page's just in its port. The command does carry contents, yet
    // the count stays at 1 because the caller is refused before they are opened.
    EXPECT_EQ(routed.call("http://localhost:1", kPage, "fs:write_file").status, 403);
    EXPECT_EQ(routed.bodies_opened, 1);
    ASSERT_EQ(routed.ran.size(), 2u);
    EXPECT_EQ(routed.ran[0].command, "fs:write_file");
    EXPECT_EQ(routed.ran[0].args, Json({{"path", "/a"}}));
    EXPECT_EQ(routed.ran[0].window, "main");
    EXPECT_EQ(routed.ran[0].page_url, kPage);
    // The call carries the page number the channel had, so that jobs it starts can be tied to this
    // page.
    EXPECT_EQ(routed.ran[0].page, routed.events->page());
    EXPECT_EQ(routed.windows, (std::vector<std::string>{"main", "main"}));
}

// A command that throws is answered for; a second command under a taken name is refused unless
// it says it replaces the first.
TEST(IpcRouter, AnswersForAThrowingCommandAndRefusesASecondUnderATakenName) {
    Routed routed;
    // Refused because the name is taken and replacing was not asked for; the first command stays
    // in place.
    EXPECT_FALSE(routed.router.add_command(
        {.name = "atelier_detect", .run = [](const CommandContext&, IpcCall, IpcRespond) {}}));
    ASSERT_TRUE(
        routed.router.add_command({.name = "atelier_detect",
                                   .run = [](const CommandContext&, IpcCall, IpcRespond) -> void {
                                       // Throws before it has responded, so the router has to give
                                       // the answer itself. It does so with status 400 and the
                                       // exception's text after "the command failed: ".
                                       throw std::runtime_error("broken");
                                   }},
                                  Replacing::allowed));
    const IpcReply reply = routed.call(kSite, kPage, "atelier_detect");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body, "the command failed: broken");
    // 16 characters. The router reports the longest name among its added commands, and replacing
    // one under the same name changes nothing here.
    EXPECT_EQ(routed.router.longest_command_name(), std::string("atelier_download").size());
    // Detect and download take no body and are left out; the list pairs a name with the kind of
    // body it carries.
    EXPECT_EQ(
        routed.router.commands_carrying_body(),
        (std::vector<std::pair<std::string, CarriedBody>>{{"fs:write_file", CarriedBody::bytes}}));
}

// The permission the events command is given is asked later, for each event, and holds
// copies only.
TEST(IpcRouter, TheCommandsPermissionCheckOutlivesTheCall) {
    Routed routed;
    std::function<bool(std::string_view)> may_call;
    ASSERT_TRUE(routed.router.add_command(
        {.name = "atelier_detect",
         .run =
             [&may_call](const CommandContext& context, IpcCall, IpcRespond respond) {
                 // Keeps the check beyond the call it was made for, the way a waiting ask needs
                 // it.
                 may_call = context.may_call;
                 respond(IpcReply::text("kept"));
             }},
        Replacing::allowed));
    {
        // The page's address lives in this block alone and is gone before the check is used below.
        // A check that held a view of it, and not a copy, would then read freed memory.
        const std::string page = kPage;
        ASSERT_EQ(routed.call(kSite, page, "atelier_detect").body, "kept");
    }
    ASSERT_TRUE(may_call);
    // The answers still follow the site's set for the same window and page: the download is
    // granted there, removing files is not.
    EXPECT_TRUE(may_call("atelier_download"));
    EXPECT_FALSE(may_call("fs:remove"));
}

}  // namespace
}  // namespace orvanel::shell
