// The page's side of the calls: the frozen `window.__ovIpc`, defined in the top frame at
// document start, before any script of the page. The program calls this function with its own
// values (`program`, written by page_script.cpp: the commands carrying file contents, the
// events call, the followed commands, the names of the events that reach the bridge) and the
// argument checks it shares with the stand-in (`callChecks`, docs/orvanel-checks.js). The page
// may replace JSON, TextEncoder or the event constructors later; the script keeps the originals
// it found before any of the page's own scripts ran.
(function definePageIpc(program, callChecks) {
  "use strict";
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const later = window.setTimeout.bind(window);
  const warn = console.warn.bind(console);
  const Pending = Promise;
  const checks = callChecks(program);
  const eventsCommand = program.eventsCommand;
  const followed = program.followed.slice();
  const callArgument = program.callArgument;
  const callEvent = program.callEvent;
  const replyEvent = program.replyEvent;

  // The program's bridge runs in a script world of its own, which the page cannot reach. Calls
  // go to it as events of the window, dispatched and heard at once in the same process (a
  // message port would carry each call and answer through the engine's other process). Both
  // sides listened before any script of the page ran, so each hears the other's events first
  // and stops them there; a page script dispatching a call itself gets no more than __ovIpc
  // gives it, and a frame of another site cannot reach the window's events.
  const Custom = CustomEvent;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const waiting = Object.create(null);
  let nextCall = 1;
  function toBridge(message) {
    dispatch.call(window, new Custom(callEvent, {detail: message}));
  }
  window.addEventListener(replyEvent, (event) => {
    event.stopImmediatePropagation();
    const reply = event.detail;
    const settle = reply ? waiting[reply.id] : undefined;
    if (settle) {
      delete waiting[reply.id];
      settle(reply);
    }
  }, true);

  // The calls made with `onEvent`, by the number the page gives each; the number rides in the
  // call's arguments, and the program puts it into every event of the job.
  const callHandlers = Object.create(null);
  let lastCall = 0;

  async function invoke(command, args, options) {
    command = String(command);
    args = args === undefined || args === null ? {} : args;
    const onEvent = options !== undefined && options !== null ? options.onEvent : undefined;
    if (onEvent !== undefined) {
      checks.checkFollowing(command, args, onEvent);
      const call = ++lastCall;
      args = Object.assign({}, args, {[callArgument]: call});
      callHandlers[call] = onEvent;
      if (!asking) ask();
      try {
        return await transmit(command, args);
      } catch (error) {
        delete callHandlers[call];  // refused: no job, no events
        throw error;
      }
    }
    return transmit(command, args);
  }

  async function transmit(command, args) {
    const message = {id: nextCall++, command: command};
    const contents = checks.contentsOf(command, args);
    if (contents !== undefined) {
      // The bytes go apart, handed over rather than copied again.
      message.bytes = contents;
      const rest = Object.assign({}, args);
      delete rest.data;
      delete rest.text;
      message.args = toJson(rest);
    } else {
      message.args = toJson(args);
    }
    const reply = await new Pending((settle) => {
      waiting[message.id] = settle;
      toBridge(message);
    });
    if (reply.status !== 200) {
      throw new Error(reply.body);
    }
    if (reply.type.startsWith("application/json")) return fromJson(reply.body);
    return reply.body;  // text, or a Uint8Array for bytes
  }

  // The events of the long jobs: one ask at a time while anybody listens. The program keeps the
  // ask until something happens, so an idle page costs one waiting call.
  const listeners = Object.create(null);
  let asking = false;

  function anyListener() {
    for (const name of followed) {
      if (listeners[name] && listeners[name].length > 0) return true;
    }
    for (const call in callHandlers) return true;
    return false;
  }

  function handOver(handler, event) {
    try {
      handler(event);
    } catch (error) {
      later(() => { throw error; });  // shown like any uncaught error; the others still hear
    }
  }

  // The newest event this page has had: the program keeps the place of each asker, so another
  // asker of the same page takes nothing from this one.
  let after = 0;

  // A call's own handler hears its job to the end; the listeners of its command hear it too.
  function tell(event) {
    const own = event.call !== undefined ? callHandlers[event.call] : undefined;
    if (own !== undefined) {
      if (event.phase === "ended") delete callHandlers[event.call];
      handOver(own, event);
    }
    for (const entry of (listeners[event.command] || []).slice()) handOver(entry.handler, event);
  }

  async function ask() {
    asking = true;
    try {
      while (anyListener()) {
        let answer;
        try {
          answer = await transmit(eventsCommand, {after: after});
        } catch (error) {
          warn("Orvanel: no job events for this page (" + error.message + ")");
          return;
        }
        after = answer.next;
        for (const event of answer.events) tell(event);
      }
    } finally {
      asking = false;
    }
  }

  function listen(name, handler) {
    name = String(name);
    checks.checkListening(name, handler);
    const list = listeners[name] || (listeners[name] = []);
    const entry = {handler: handler};
    list.push(entry);
    if (!asking) ask();
    return function unlisten() {
      const index = list.indexOf(entry);
      if (index >= 0) list.splice(index, 1);
    };
  }

  Object.defineProperty(window, "__ovIpc", {
    value: Object.freeze({invoke: invoke, listen: listen}),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})
