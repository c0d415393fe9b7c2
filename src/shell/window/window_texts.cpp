/*
 * Holds the words of the window's own widgets and replacement pages in four languages, and picks
 * one set of them for a caller. window_texts() turns the user's most preferred language tag into a
 * two-letter code and looks it up in a constant table. It hands out a reference into that table,
 * so nothing is copied and the result stays valid as long as the program runs. The caller passes
 * the chosen set back to permission_question(), which fills the asker into one of its sentences.
 */
#include "shell/window/window_texts.h"

#include <array>

#include "base/text.h"

namespace orvanel::shell {
namespace {

// The first entry is also the fallback, so moving French from the front changes what speakers of
// other languages see. Within an entry the strings follow the field order of WindowTexts; all are
// of one type, so the compiler accepts two swapped ones.
const std::array<WindowTexts, 4> kLanguages = {{
    {"fr",
     "Autoriser",
     "Bloquer",
     "Fermer",
     "Rechercher dans la page",
     "Précédent",
     "Suivant",
     "aucun résultat",
     {"{origin} souhaite afficher des notifications", "{origin} souhaite connaître votre position",
      "{origin} souhaite utiliser votre caméra",
      "{origin} souhaite utiliser votre caméra et votre micro",
      "{origin} souhaite utiliser votre micro", "{origin} souhaite partager votre écran",
      "{origin} souhaite voir le texte et les images copiés dans le presse-papiers"},
     "La page a cessé de fonctionner.",
     "Recharger",
     "Le site est injoignable pour le moment. L'application l'ouvrira dès qu'il répondra.",
     "Réessayer"},
    {"en",
     "Allow",
     "Block",
     "Close",
     "Find in page",
     "Previous",
     "Next",
     "no match",
     {"{origin} wants to show notifications", "{origin} wants to know your location",
      "{origin} wants to use your camera", "{origin} wants to use your camera and microphone",
      "{origin} wants to use your microphone", "{origin} wants to share your screen",
      "{origin} wants to see text and images copied to the clipboard"},
     "The page stopped working.",
     "Reload",
     "The site cannot be reached right now. The app will open it as soon as it answers.",
     "Try again"},
    {"de",
     "Zulassen",
     "Blockieren",
     "Schließen",
     "Auf der Seite suchen",
     "Zurück",
     "Weiter",
     "kein Treffer",
     {"{origin} möchte Benachrichtigungen anzeigen", "{origin} möchte Ihren Standort kennen",
      "{origin} möchte Ihre Kamera verwenden",
      "{origin} möchte Ihre Kamera und Ihr Mikrofon verwenden",
      "{origin} möchte Ihr Mikrofon verwenden", "{origin} möchte Ihren Bildschirm teilen",
      "{origin} möchte in die Zwischenablage kopierte Texte und Bilder sehen"},
     "Die Seite funktioniert nicht mehr.",
     "Neu laden",
     "Die Website ist gerade nicht erreichbar. Die App öffnet sie, sobald sie antwortet.",
     "Erneut versuchen"},
    {"it",
     "Consenti",
     "Blocca",
     "Chiudi",
     "Trova nella pagina",
     "Precedente",
     "Successivo",
     "nessun risultato",
     {"{origin} vuole mostrare notifiche", "{origin} vuole conoscere la tua posizione",
      "{origin} vuole usare la fotocamera", "{origin} vuole usare la fotocamera e il microfono",
      "{origin} vuole usare il microfono", "{origin} vuole condividere lo schermo",
      "{origin} vuole vedere testo e immagini copiati negli appunti"},
     "La pagina ha smesso di funzionare.",
     "Ricarica",
     "Il sito non è raggiungibile al momento. L'app lo aprirà appena risponde.",
     "Riprova"},
}};

}  // namespace

// Only the first tag counts: {"es", "en"} gives French, although English is in the list.
const WindowTexts& window_texts(const std::vector<std::string>& languages) {
    if (!languages.empty()) {
        // "de-CH" becomes "de". A tag shorter than two letters is taken whole without an error,
        // and the comparison is case-sensitive, so "DE" finds nothing.
        const std::string_view code = std::string_view(languages.front()).substr(0, 2);
        for (const WindowTexts& texts : kLanguages) {
            if (texts.language == code) {
                return texts;
            }
        }
    }
    return kLanguages.front();
}

std::string permission_question(const WindowTexts& texts, PermissionKind kind,
                                std::string_view asker) {
    // The enum value is the index, with no range check: a new PermissionKind needs its question in
    // every language, at the same position.
    return replace_all(texts.questions[static_cast<std::size_t>(kind)], "{origin}", asker);
}

}  // namespace orvanel::shell
