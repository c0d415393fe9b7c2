/*
 * Checks that preferred_languages turns LANGUAGE and LANG into language tags, most wanted first,
 * with each region followed by its bare language.
 */
#include "base/languages.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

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
    // Unset for the whole test, since either one set on the machine would take precedence over
    // LANG.
    const test::ScopedEnvs no_locale_overrides{{"LC_ALL", std::nullopt},
                                               {"LC_MESSAGES", std::nullopt}};
    for (const LanguageCase& c : cases) {
        // Lives for one pass of the loop, so no case sees another's variables.
        const test::ScopedEnvs desktop{{"LANGUAGE", c.language}, {"LANG", c.lang}};
        EXPECT_EQ(preferred_languages(), c.tags) << c.language << " " << c.lang;
    }
}

}  // namespace
}  // namespace orvanel
