// Alt+Left and Alt+Right, heard in every frame of the page in a script world of the window's own
// (the page cannot reach it): the engine's own scrolling counts every arrow key as the page's, so
// the window never gets these two back and learns here whether the page left them. The program
// calls this function with the name of its message handler, which does nothing but go back or
// forward, and only on a word of this script's own.
(function watchHistoryKeys(handlerName) {
  "use strict";
  const handler = window.webkit.messageHandlers[handlerName];
  const post = handler.postMessage.bind(handler);
  const addListener = EventTarget.prototype.addEventListener;
  const removeListener = EventTarget.prototype.removeEventListener;
  let waiting = null;  // the listener waiting at the end of the last key's way, if it never came

  function forget() {
    if (waiting !== null) {
      removeListener.call(window, "keydown", waiting);
      waiting = null;
    }
  }

  function commandOf(event) {
    if (!event.isTrusted || !event.altKey || event.ctrlKey || event.shiftKey || event.metaKey) {
      return null;
    }
    if (event.key === "ArrowLeft") return "back";
    if (event.key === "ArrowRight") return "forward";
    return null;
  }

  // First of all on the key's way down. The listener it adds then comes after every listener the
  // page has on the window by now, at the very end of the key's way back up: a page that kept the
  // key (preventDefault) or stopped it on its way (stopPropagation) keeps it.
  addListener.call(window, "keydown", (event) => {
    forget();
    const command = commandOf(event);
    if (command === null) return;
    waiting = (seen) => {
      if (seen !== event) return;
      forget();
      if (!event.defaultPrevented && !event.cancelBubble) post(command);
    };
    addListener.call(window, "keydown", waiting);
  }, true);
})
