"use strict";

// Hands the window over to the site as soon as the machine is online, and says so in the
// user's language while it is not.
(function () {
  const texts = {
    en: {
      opening: "Opening…",
      offline: "No Internet connection. The app will open as soon as it is back.",
      retry: "Try again",
    },
    de: {
      opening: "Wird geöffnet…",
      offline: "Keine Internetverbindung. Die App öffnet sich, sobald sie wieder da ist.",
      retry: "Erneut versuchen",
    },
    it: {
      opening: "Apertura…",
      offline: "Nessuna connessione a Internet. L'app si aprirà appena torna.",
      retry: "Riprova",
    },
  };

  const start = document.querySelector("main.start");

  function chooseLanguage() {
    const language = (navigator.language || "fr").slice(0, 2);
    if (!Object.prototype.hasOwnProperty.call(texts, language)) {
      return;
    }
    document.documentElement.lang = language;
    for (const element of document.querySelectorAll("[data-text]")) {
      element.textContent = texts[language][element.dataset.text];
    }
  }

  function handOver() {
    if (!navigator.onLine) {
      start.dataset.state = "offline";
      return;
    }
    start.dataset.state = "opening";
    const shell = window.__ovShell;
    if (shell && shell.start) {
      // A replacement, so the start page does not stay in the window's history.
      location.replace(shell.start);
    }
  }

  chooseLanguage();
  window.addEventListener("online", handOver);
  document.querySelector(".start-retry").addEventListener("click", handOver);
  handOver();
})();
