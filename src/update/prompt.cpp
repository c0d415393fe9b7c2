/*
 * Picks the wording of the restart prompt by the user's language and fills in the release. A
 * caller first gets a set of texts from the language list, then combines it with a version and
 * package kind into the question to show. French is the fallback.
 */
#include "update/prompt.h"

#include "base/text.h"

namespace orvanel::update {

namespace {

// Each message must keep the literal "{version}", which prompt_question searches for; a translated
// placeholder would be shown as it stands.
const PromptTexts kFrench = {
    .title = "Mise à jour d'Orvanel",
    .message = "La version {version} d'Orvanel est prête. Redémarrer maintenant pour l'installer ?",
    .password_note = "Votre ordinateur peut vous demander votre mot de passe.",
    .confirm = "Redémarrer",
    .cancel = "Plus tard",
};

const PromptTexts kItalian = {
    .title = "Aggiornamento di Orvanel",
    .message = "La versione {version} di Orvanel è pronta. Riavviare ora per installarla?",
    .password_note = "Il computer potrebbe chiedere la password.",
    .confirm = "Riavvia",
    .cancel = "Più tardi",
};

const PromptTexts kGerman = {
    .title = "Update von Orvanel",
    .message =
        "Version {version} von Orvanel ist bereit. Jetzt neu starten, um sie zu installieren?",
    .password_note = "Ihr Computer fragt eventuell nach Ihrem Passwort.",
    .confirm = "Neu starten",
    .cancel = "Später",
};

const PromptTexts kEnglish = {
    .title = "Orvanel update",
    .message = "Version {version} of Orvanel is ready. Restart now to install it?",
    .password_note = "Your computer may ask for your password.",
    .confirm = "Restart",
    .cancel = "Later",
};

}  // namespace

PromptTexts prompt_texts(const std::vector<std::string>& languages) {
    // With no usable first entry the answer is French. The length test also keeps one-letter
    // entries from being compared.
    if (languages.empty() || languages.front().size() < 2)
        return kFrench;
    // Only the first language counts, by its first two characters in lower case: "de-CH" gives
    // German, while "es" followed by "en" gives French.
    const std::string_view code = std::string_view(languages.front()).substr(0, 2);
    if (code == "en")
        return kEnglish;
    if (code == "de")
        return kGerman;
    if (code == "it")
        return kItalian;
    return kFrench;
}

PromptQuestion prompt_question(const PromptTexts& texts, std::string_view version,
                               PackageKind kind) {
    std::string message = replace_all(texts.message, "{version}", version);
    // These two kinds are installed through pkexec, which may ask for a password; the note follows
    // after a blank line.
    if (kind == PackageKind::deb || kind == PackageKind::rpm) {
        message += "\n\n" + texts.password_note;
    }
    return {texts.title, std::move(message), texts.confirm, texts.cancel};
}

}  // namespace orvanel::update
