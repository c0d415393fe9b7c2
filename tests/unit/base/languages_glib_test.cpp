/*
 * Sets the locale variables of the process and checks which languages are read from them.
 * preferred_languages gives language tags, most wanted first; locale_language_names gives the
 * names in locale form. The scoped objects hold the variables only for one case, so the calls must
 * be made while they live.
 */
#include "base/languages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace orvanel {
namespace {

struct LanguageCase {
    const char* language;  // LANGUAGE
    const char* lang;      // LANG
    std::vector<std::string> tags;
};

// A region is followed by its bare language: "de_DE:fr" gives de-DE, de, fr. Codeset and modifier
// are dropped, and C and POSIX name no language.
TEST(PreferredLanguages, FollowTheDesktopSettingsInOrder) {
    const LanguageCase cases[] = {
        {"en_GB", "C", {"en-GB", "en"}},
        {"de_DE:fr", "C", {"de-DE", "de", "fr"}},
        {"", "it_IT.UTF-8", {"it-IT", "it"}},
        {"", "fr_CA.UTF-8@euro", {"fr-CA", "fr"}},
        {"", "C", {}},
        {"", "POSIX", {}},
    };
    // LC_ALL and LC_MESSAGES come before LANG, so a value from the machine running the test would
    // hide the cases' own.
    const test::ScopedEnvs no_locale_overrides{{"LC_ALL", std::nullopt},
                                               {"LC_MESSAGES", std::nullopt}};
    for (const LanguageCase& c : cases) {
        const test::ScopedEnvs desktop{{"LANGUAGE", c.language}, {"LANG", c.lang}};
        EXPECT_EQ(preferred_languages(), c.tags) << c.language << " " << c.lang;
    }
}

// The first language comes from LANGUAGE, then LC_ALL, then LC_MESSAGES, then LANG.
TEST(LocaleLanguageNames, FollowTheLocaleVariablesInOrderOfPrecedence) {
    struct EnvCase {
        const char* language;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        std::string first;
    };
    const std::vector<EnvCase> cases = {
        {"de_CH:en", "it_IT.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "de_CH"},
        {nullptr, "it_IT.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8", "it_IT.UTF-8"},
        {nullptr, nullptr, "fr_FR.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8"},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", "en_GB.UTF-8"},
        {nullptr, nullptr, nullptr, nullptr, "C"},
    };
    // A null pointer means the variable is unset, which is not the same as set to an empty text.
    const auto value = [](const char* text) {
        return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
    };
    for (const EnvCase& c : cases) {
        const test::ScopedEnv language("LANGUAGE", value(c.language));
        const test::ScopedEnv lc_all("LC_ALL", value(c.lc_all));
        const test::ScopedEnv lc_messages("LC_MESSAGES", value(c.lc_messages));
        const test::ScopedEnv lang("LANG", value(c.lang));
        std::vector<std::string> languages;
        // Each case asks on a new thread, so nothing kept per thread from an earlier case can
        // answer. The join comes before the result is read.
        std::thread([&] { languages = locale_language_names(); }).join();
        ASSERT_FALSE(languages.empty());
        EXPECT_EQ(languages.front(), c.first);
    }
}

}  // namespace
}  // namespace orvanel
