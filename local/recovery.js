"use strict";

// The page the window shows in place of one that failed: its web process ended twice in a row
// ("stopped"), or the site did not answer ("unreachable"). Its button, and for the site the
// "online" event, load the page again; the window also tries the site again by itself.
(function () {
  const texts = {
    fr: {
      stopped: "La page a cessé de fonctionner.",
      "stopped-action": "Recharger",
      unreachable: "Le site est injoignable pour le moment. L'application l'ouvrira dès qu'il répondra.",
      "unreachable-action": "Réessayer",
    },
    en: {
      stopped: "The page stopped working.",
      "stopped-action": "Reload",
      unreachable: "The site cannot be reached right now. The app will open it as soon as it answers.",
      "unreachable-action": "Try again",
    },
    de: {
      stopped: "Die Seite funktioniert nicht mehr.",
      "stopped-action": "Neu laden",
      unreachable: "Die Website ist gerade nicht erreichbar. Die App öffnet sie, sobald sie antwortet.",
      "unreachable-action": "Erneut versuchen",
    },
    it: {
      stopped: "La pagina ha smesso di funzionare.",
      "stopped-action": "Ricarica",
      unreachable: "Il sito non è raggiungibile al momento. L'app lo aprirà appena risponde.",
      "unreachable-action": "Riprova",
    },
  };

  const page = document.querySelector("main.recovery");

  // As on the start page: the browser's language by its first two letters, French otherwise.
  function chooseLanguage() {
    let language = (navigator.language || "fr").slice(0, 2);
    if (language === "fr" || !Object.prototype.hasOwnProperty.call(texts, language)) {
      language = "fr";
    } else {
      document.documentElement.lang = language;
    }
    for (const element of document.querySelectorAll("[data-text]")) {
      element.textContent = texts[language][element.dataset.text] || "";
    }
  }

  // A replacement, so this page never stays in the window's history.
  function loadAgain() {
    location.replace(page.dataset.address);
  }

  chooseLanguage();
  document.querySelector(".start-retry").addEventListener("click", loadAgain);
  if (page.dataset.trouble === "unreachable") {
    window.addEventListener("online", loadAgain);
  }
})();
