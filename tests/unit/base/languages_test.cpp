#include "base/languages.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace orvanel {
namespace {

struct LanguageCase {
    const char* language;  // LANGUAGE
    const char* lang;      // LANG
    std::vector<std::string> tags;
};

TEST(PreferredLanguages, FollowTheDesktopSettingsInOrder) {
    const LanguageCase cases[] = {
        {"en_GB", "C", {"en-GB", "en"}},
        {"de_DE:fr", "C", {"de-DE", "de", "fr"}},
        {"", "it_IT.UTF-8", {"it-IT", "it"}},
        {"", "fr_CA.UTF-8@euro", {"fr-CA", "fr"}},
        {"", "C", {}},
        {"", "POSIX", {}},
    };
    g_unsetenv("LC_ALL");
    g_unsetenv("LC_MESSAGES");
    for (const LanguageCase& c : cases) {
        g_setenv("LANGUAGE", c.language, TRUE);
        g_setenv("LANG", c.lang, TRUE);
        EXPECT_EQ(preferred_languages(), c.tags) << c.language << " " << c.lang;
    }
}

}  // namespace
}  // namespace orvanel
