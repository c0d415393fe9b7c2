"use strict";

// The page the window shows in place of one that failed: its web process ended twice in a row
// ("stopped"), or the site did not answer ("unreachable"). Its button, and for the site the
// "online" event, load the page again; the window also tries the site again by itself. The
// window fills in its texts, in the user's language, as it does for its own widgets.
(function () {
  const page = document.querySelector("main.recovery");

  // A replacement, so this page never stays in the window's history.
  function loadAgain() {
    location.replace(page.dataset.address);
  }

  document.querySelector(".start-retry").addEventListener("click", loadAgain);
  if (page.dataset.trouble === "unreachable") {
    window.addEventListener("online", loadAgain);
  }
})();
