// When the window tries a failing site again, when it reloads after the engine's end, and the
// local page's text put in safely.
#include "shell/window/recovery_rules.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvanel::shell {
namespace {

using namespace std::chrono_literals;

TEST(RetryDelays, DoubleFromTwoSecondsUpToAMinuteAndStartAgainAfterASuccess) {
    RetryDelays delays;
    std::vector<std::chrono::milliseconds> seen;
    for (int i = 0; i < 8; ++i) {
        seen.push_back(delays.next());
    }
    EXPECT_EQ(seen, (std::vector<std::chrono::milliseconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    delays.reset();
    EXPECT_EQ(delays.next(), 2s);
}

TEST(CrashReloads, ReloadOnceThenShowTheStoppedPageWhenTheEndComesWithin30Seconds) {
    CrashReloads reloads;
    const auto start = CrashReloads::Clock::now();
    EXPECT_EQ(reloads.on_end(start), CrashReloads::Answer::reload);
    EXPECT_EQ(reloads.on_end(start + 29s), CrashReloads::Answer::show_stopped);
    // Long after the reload, an end is reloaded again.
    EXPECT_EQ(reloads.on_end(start + 30s), CrashReloads::Answer::reload);
    EXPECT_EQ(reloads.on_end(start + 31s), CrashReloads::Answer::show_stopped);
}

TEST(RecoveryPage, PutsTheAddressAndTheEnginesWordsInAsText) {
    const std::string page = recovery_page(
        "<main data-trouble=\"@TROUBLE@\" data-address=\"@ADDRESS@\"><p>@DETAIL@</p></main>",
        window_texts({}), Trouble::unreachable, "https://site.test/a?b=\"1\"&c=<x>@DETAIL@",
        "Could not connect: <script>alert('x')</script>");
    EXPECT_EQ(page,
              "<main data-trouble=\"unreachable\" "
              "data-address=\"https://site.test/a?b=&quot;1&quot;&amp;c=&lt;x&gt;@DETAIL@\">"
              "<p>Could not connect: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</p></main>");
    EXPECT_EQ(recovery_page("@TROUBLE@", window_texts({}), Trouble::stopped, "", ""), "stopped");
}

// The page speaks the language the window's widgets speak, its quotes kept as text.
TEST(RecoveryPage, SaysItsMessageAndButtonInTheUsersLanguage) {
    const struct {
        std::vector<std::string> languages;
        Trouble trouble;
        const char* page;
    } cases[] = {
        {{"de-CH"}, Trouble::stopped, "de|Die Seite funktioniert nicht mehr.|Neu laden"},
        {{"it"},
         Trouble::unreachable,
         "it|Il sito non è raggiungibile al momento. L&#39;app lo aprirà appena risponde.|Riprova"},
        {{"es", "en"}, Trouble::stopped, "fr|La page a cessé de fonctionner.|Recharger"},
        {{"en-GB"},
         Trouble::unreachable,
         "en|The site cannot be reached right now. The app will open it as soon as it "
         "answers.|Try again"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recovery_page("@LANG@|@MESSAGE@|@ACTION@", window_texts(c.languages), c.trouble,
                                "", ""),
                  c.page);
    }
}

}  // namespace
}  // namespace orvanel::shell
