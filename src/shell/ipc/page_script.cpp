#include "shell/ipc/page_script.h"

#include <string_view>

#include "base/json.h"
#include "shell/ipc/body_pipe.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// The events of the window that carry a call from the page script to the bridge, and its answer
// back.
constexpr std::string_view kCallEvent = "orvanel-ipc-call";
constexpr std::string_view kReplyEvent = "orvanel-ipc-reply";

// The page may replace JSON, TextEncoder or the event constructors later; the script keeps the
// originals it found before any of the page's own scripts ran.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const Bytes = Uint8Array;
  const isView = ArrayBuffer.isView;
  const isInteger = Number.isInteger;
  const utf8 = new TextEncoder();
  const later = window.setTimeout.bind(window);
  const warn = console.warn.bind(console);
  const Pending = Promise;
  const carryingBytes = [@CARRYING_BYTES@];
  const carryingText = [@CARRYING_TEXT@];
  const eventsCommand = "@EVENTS@";
  const followed = [@FOLLOWED@];

  // A plain loop: the page may replace Array.prototype.includes.
  function contains(list, item) {
    for (let i = 0; i < list.length; i++) {
      if (list[i] === item) return true;
    }
    return false;
  }

  // An array of numbers becomes bytes only when every item is one: Uint8Array would wrap 256
  // to 0 and turn -1, 1.5 or "a" into something else without a word.
  function bytesOf(items) {
    const bytes = new Bytes(items.length);
    for (let i = 0; i < items.length; i++) {
      const item = items[i];
      if (!isInteger(item) || item < 0 || item > 255) {
        const kind = typeof item;
        const seen = kind === "number" || kind === "boolean" || item == null ? "" + item
                   : kind === "object" ? "an object" : "a " + kind;
        throw new Error('the argument "data" must hold bytes, integers from 0 to 255 (item ' + i +
                        " is " + seen + ")");
      }
      bytes[i] = item;
    }
    return bytes;
  }

  function payloadOf(command, args) {
    if (contains(carryingText, command)) {
      if (typeof args.text !== "string") {
        throw new Error('the argument "text" must be a string');
      }
      return utf8.encode(args.text);
    }
    const data = args.data;
    if (data instanceof ArrayBuffer) return new Bytes(data);
    if (isView(data)) return new Bytes(data.buffer, data.byteOffset, data.byteLength);
    if (Array.isArray(data)) return bytesOf(data);
    throw new Error('the argument "data" must be a Uint8Array, an ArrayBuffer or an array of bytes');
  }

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
    dispatch.call(window, new Custom("@CALL_EVENT@", {detail: message}));
  }
  window.addEventListener("@REPLY_EVENT@", (event) => {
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
      if (typeof onEvent !== "function") {
        throw new Error('the option "onEvent" must be a function');
      }
      if (!contains(followed, command)) {
        throw new Error('no events are named "' + command + '"');
      }
      if (typeof args !== "object" || Array.isArray(args)) {
        throw new Error("the arguments must be a JSON object");
      }
      const call = ++lastCall;
      args = Object.assign({}, args, {"@CALL@": call});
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
    if (contains(carryingBytes, command) && typeof args === "object") {
      // A copy of the bytes alone, handed over rather than copied again.
      message.bytes = payloadOf(command, args).slice();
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
    if (!contains(followed, name)) {
      throw new Error('no events are named "' + name + '"');
    }
    if (typeof handler !== "function") {
      throw new Error('the argument "handler" must be a function');
    }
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
})();
)js";

// The bridge, in the program's own script world of the top frame: the only script that can
// reach the program's message handler. It hears the page script's calls as events of the window
// (listening before any script of the page ran), refuses arguments over the cap before they
// leave the web process, and sends file contents piece by piece, each only when the program asks
// for it: a call refused by its checks sends none.
constexpr std::string_view kBridge = R"js((() => {
  "use strict";
  const handler = window.webkit.messageHandlers["@HANDLER@"];
  const post = handler.postMessage.bind(handler);
  const longestCommand = @LONGEST_COMMAND@;
  const nameTooLong = @NAME_TOO_LONG@;
  const maxArgs = @MAX_ARGS@;
  const tooLarge = @TOO_LARGE@;
  const pieceSize = @PIECE@;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const documentKey = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let nextCall = 1;

  function toBase64(bytes) {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function sendBody(call, bytes) {
    let offset = 0;
    let more = await post({document: documentKey, body: call, piece: ""});
    while (more === true && offset < bytes.length) {
      const piece = bytes.subarray(offset, offset + pieceSize);
      offset += piece.length;
      more = await post({document: documentKey, body: call, piece: toBase64(piece)});
    }
  }

  // A large answer's body, taken piece by piece as the program hands each.
  async function takeBody(number, size, type) {
    const bytes = new Uint8Array(size);
    let offset = 0;
    while (offset < size) {
      const piece = await post({document: documentKey, answer: number});
      if (typeof piece !== "string" || piece.length === 0) throw new Error("its answer was lost");
      const part = fromBase64(piece);
      bytes.set(part, offset);
      offset += part.length;
    }
    return type.startsWith("application/octet-stream") ? bytes : decoder.decode(bytes);
  }

  async function call(message) {
    // Before anything else: a page's name of megabytes would be copied into the program and
    // held there. The length in UTF-16 units is never more than the UTF-8 bytes'.
    const command = String(message.command);
    if (command.length > longestCommand) {
      return {status: 403, type: "text/plain", body: nameTooLong};
    }
    const args = typeof message.args === "string" ? message.args : "{}";
    if (args.length > maxArgs || encoder.encode(args).length > maxArgs) {
      return {status: 400, type: "text/plain", body: tooLarge};
    }
    const bytes = message.bytes instanceof Uint8Array ? message.bytes : null;
    const number = nextCall++;
    const answer = post({document: documentKey, call: number, command: command,
                         args: args, size: bytes ? bytes.length : -1, origin: location.origin});
    if (bytes) sendBody(number, bytes).catch(() => {});
    const reply = await answer;
    if (typeof reply.size === "number") {
      reply.body = await takeBody(number, reply.size, reply.type);
    } else if (reply.type.startsWith("application/octet-stream")) {
      reply.body = fromBase64(reply.body);
    }
    return reply;
  }

  function answer(reply) {
    window.dispatchEvent(new CustomEvent("@REPLY_EVENT@", {detail: reply}));
  }

  window.addEventListener("@CALL_EVENT@", (event) => {
    event.stopImmediatePropagation();
    const message = event.detail;
    if (!message || typeof message !== "object") return;
    call(message).then(
      (reply) => answer({id: message.id, status: reply.status, type: reply.type, body: reply.body}),
      (error) => answer({id: message.id, status: 500, type: "text/plain",
                         body: "the call did not reach the program (" +
                               String(error && error.message) + ")"}));
  }, true);
})();
)js";

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string ipc_page_script(const std::vector<std::pair<std::string, CarriedBody>>& carrying_body) {
    std::string carrying;
    std::string carrying_text;
    for (const auto& [command, body] : carrying_body) {
        carrying += (carrying.empty() ? "" : ", ") + to_json_text(command);
        if (body == CarriedBody::text) {
            carrying_text += (carrying_text.empty() ? "" : ", ") + to_json_text(command);
        }
    }
    std::string followed;
    for (std::string_view command : followed_commands()) {
        followed += (followed.empty() ? "" : ", ") + to_json_text(std::string(command));
    }
    std::string script(kScript);
    replace(script, "@CARRYING_BYTES@", carrying);
    replace(script, "@CARRYING_TEXT@", carrying_text);
    replace(script, "@EVENTS@", kEventsCommand);
    replace(script, "@FOLLOWED@", followed);
    replace(script, "@CALL@", kCallArgument);
    replace(script, "@CALL_EVENT@", kCallEvent);
    replace(script, "@REPLY_EVENT@", kReplyEvent);
    return script;
}

std::string ipc_bridge_script(std::string_view handler, std::size_t longest_command) {
    std::string script(kBridge);
    replace(script, "@HANDLER@", handler);
    replace(script, "@LONGEST_COMMAND@", std::to_string(longest_command));
    replace(script, "@NAME_TOO_LONG@", to_json_text(command_name_too_long()));
    replace(script, "@MAX_ARGS@", std::to_string(kMaxArguments));
    replace(script, "@TOO_LARGE@", to_json_text(arguments_too_large(kMaxArguments)));
    replace(script, "@PIECE@", std::to_string(kBodyPiece));
    replace(script, "@CALL_EVENT@", kCallEvent);
    replace(script, "@REPLY_EVENT@", kReplyEvent);
    return script;
}

}  // namespace orvanel::shell
