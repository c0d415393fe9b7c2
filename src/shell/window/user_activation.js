// Whether the user's last press or key in the page went to the top frame or to a frame in it,
// heard in every frame in a script world of the window's own (the page cannot reach it). The
// engine does not say which frame asks to read the clipboard, and only a document the user just
// acted in may read it: so the window refuses a read that follows an act in a frame. The program
// calls this function with the name of its message handler, which only notes where the act was.
(function watchUserActivation(handlerName) {
  "use strict";
  const handler = window.webkit.messageHandlers[handlerName];
  const post = handler.postMessage.bind(handler);
  const inTop = window === window.top;
  for (const type of ["pointerdown", "keydown"]) {
    // First on the event's way, before any listener of the page can ask for anything.
    window.addEventListener(type, (event) => {
      if (event.isTrusted) post(inTop);
    }, true);
  }
})
