/*
 * Checks the texts of the update question in two stages. First prompt_texts picks a language from
 * the user's list and returns texts with a {version} placeholder; then prompt_question fills in
 * the version and, depending on the package kind, adds a note about the password. The second stage
 * is tested with the English texts alone.
 */
#include "update/prompt.h"

#include <gtest/gtest.h>

#include "support.h"

namespace orvanel::update {
namespace {

// The title is enough to tell which language was picked, since it differs in all four.
struct LanguageCase {
    std::vector<std::string> languages;
    std::string title;
};

TEST(PromptTexts, OnlyTheFirstTwoLettersOfTheFirstLanguageCount) {
    // French is the fallback whenever the first entry does not start with de, it or en. Later
    // entries are not consulted: es-ES followed by en-US gives French, and so does a first entry
    // that is too short to hold a language code.
    const std::vector<LanguageCase> cases = {
        {{"de-CH"}, "Update von Orvanel"},
        {{"de_CH.UTF-8", "de_CH", "de", "C"}, "Update von Orvanel"},
        {{"it-IT"}, "Aggiornamento di Orvanel"},
        {{"en-GB"}, "Orvanel update"},
        {{"en"}, "Orvanel update"},
        {{"fr-CA"}, "Mise à jour d'Orvanel"},
        {{"es-ES"}, "Mise à jour d'Orvanel"},
        {{"nl-NL"}, "Mise à jour d'Orvanel"},
        {{"es-ES", "en-US"}, "Mise à jour d'Orvanel"},
        {{}, "Mise à jour d'Orvanel"},
        {{"e", "en"}, "Mise à jour d'Orvanel"},
        {{"", "de"}, "Mise à jour d'Orvanel"},
        {{"EN-us"}, "Mise à jour d'Orvanel"},  // compared exactly, case included
        {{"C"}, "Mise à jour d'Orvanel"},
    };
    for (const LanguageCase& c : cases) {
        EXPECT_EQ(prompt_texts(c.languages).title, c.title)
            << (c.languages.empty() ? "(none)" : c.languages.front());
    }
}

TEST(PromptTexts, EachLanguageHasItsFiveTexts) {
    // The texts stand in the field order title, message, password_note, confirm, cancel. The
    // placeholder {version} is still in the message at this stage, so a translation that lost it
    // would fail here.
    const std::vector<std::pair<std::string, PromptTexts>> table = {
        {"fr",
         {"Mise à jour d'Orvanel",
          "La version {version} d'Orvanel est prête. Redémarrer maintenant pour l'installer ?",
          "Votre ordinateur peut vous demander votre mot de passe.", "Redémarrer", "Plus tard"}},
        {"it",
         {"Aggiornamento di Orvanel",
          "La versione {version} di Orvanel è pronta. Riavviare ora per installarla?",
          "Il computer potrebbe chiedere la password.", "Riavvia", "Più tardi"}},
        {"de",
         {"Update von Orvanel",
          "Version {version} von Orvanel ist bereit. Jetzt neu starten, um sie zu installieren?",
          "Ihr Computer fragt eventuell nach Ihrem Passwort.", "Neu starten", "Später"}},
        {"en",
         {"Orvanel update", "Version {version} of Orvanel is ready. Restart now to install it?",
          "Your computer may ask for your password.", "Restart", "Later"}},
    };
    for (const auto& [language, expected] : table) {
        // Comparing field by field names the exact text that differs, together with its language.
        const PromptTexts texts = prompt_texts({language});
        EXPECT_EQ(texts.title, expected.title) << language;
        EXPECT_EQ(texts.message, expected.message) << language;
        EXPECT_EQ(texts.password_note, expected.password_note) << language;
        EXPECT_EQ(texts.confirm, expected.confirm) << language;
        EXPECT_EQ(texts.cancel, expected.cancel) << language;
    }
}

TEST(PromptQuestion, NamesTheVersionAndAddsThePasswordNoteForSystemPackagesOnly) {
    const PromptTexts english = prompt_texts({"en"});
    const std::string message = "Version 0.4.0 of Orvanel is ready. Restart now to install it?";
    // The note follows the question after a blank line.
    const std::string with_note = message + "\n\nYour computer may ask for your password.";
    // Only deb and rpm get the note; an AppImage and an unknown kind get the bare question.
    EXPECT_EQ(prompt_question(english, "0.4.0", PackageKind::deb).message, with_note);
    EXPECT_EQ(prompt_question(english, "0.4.0", PackageKind::rpm).message, with_note);
    EXPECT_EQ(prompt_question(english, "0.4.0", PackageKind::appimage).message, message);
    EXPECT_EQ(prompt_question(english, "0.4.0", PackageKind::unknown).message, message);

    // A pre-release version is put in as it stands, with its suffix.
    const PromptQuestion question = prompt_question(english, "1.0.0-rc.1", PackageKind::appimage);
    EXPECT_EQ(question.title, "Orvanel update");
    EXPECT_EQ(question.message,
              "Version 1.0.0-rc.1 of Orvanel is ready. Restart now to install it?");
    EXPECT_EQ(question.confirm, "Restart");
    EXPECT_EQ(question.cancel, "Later");
}

TEST(PromptQuestion, ReplacesEveryVersionPlaceholder) {
    PromptTexts texts = prompt_texts({"en"});
    // The shipped messages hold the placeholder once, so a replacement that stopped after the
    // first match would go unnoticed without this text.
    texts.message = "{version} and {version}";
    EXPECT_EQ(prompt_question(texts, "2.0.0", PackageKind::appimage).message, "2.0.0 and 2.0.0");
}

}  // namespace
}  // namespace orvanel::update
