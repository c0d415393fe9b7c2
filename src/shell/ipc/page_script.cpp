#include "shell/ipc/page_script.h"

#include <string_view>

#include "base/json.h"
#include "shell/ipc/job_events.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// The page may replace fetch, JSON or TextEncoder later; the script keeps the originals it found
// before any of the page's own scripts ran.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const send = window.fetch.bind(window);
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const encode = encodeURIComponent;
  const Bytes = Uint8Array;
  const isView = ArrayBuffer.isView;
  const isInteger = Number.isInteger;
  const utf8 = new TextEncoder();
  const later = window.setTimeout.bind(window);
  const warn = console.warn.bind(console);
  const endpoint = "@ENDPOINT@";
  const carryingBytes = [@CARRYING_BYTES@];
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
    if (command === "fs:write_text_file") {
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
    let url = endpoint + encode(command);
    const init = {method: "POST"};
    if (contains(carryingBytes, command) && typeof args === "object") {
      init.body = payloadOf(command, args);
      const rest = Object.assign({}, args);
      delete rest.data;
      delete rest.text;
      url += "?args=" + encode(toJson(rest));
    } else {
      init.body = toJson(args);
    }
    let reply;
    try {
      reply = await send(url, init);
    } catch (error) {
      throw new Error("the call did not reach the program (" + error.message + ")");
    }
    if (!reply.ok) {
      throw new Error(await reply.text());
    }
    const type = reply.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return new Bytes(await reply.arrayBuffer());
    if (type.startsWith("application/json")) return fromJson(await reply.text());
    return reply.text();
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
        let events;
        try {
          events = await transmit(eventsCommand, {});
        } catch (error) {
          warn("Orvanel: no job events for this page (" + error.message + ")");
          return;
        }
        for (const event of events) tell(event);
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

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string ipc_page_script(const std::vector<std::string>& carrying_bytes) {
    std::string carrying;
    for (const std::string& command : carrying_bytes) {
        carrying += (carrying.empty() ? "" : ", ") + to_json_text(command);
    }
    std::string followed;
    for (std::string_view command : kFollowedCommands) {
        followed += (followed.empty() ? "" : ", ") + to_json_text(std::string(command));
    }
    std::string script(kScript);
    replace(script, "@ENDPOINT@", std::string(kIpcScheme) + "://localhost/");
    replace(script, "@CARRYING_BYTES@", carrying);
    replace(script, "@EVENTS@", kEventsCommand);
    replace(script, "@FOLLOWED@", followed);
    replace(script, "@CALL@", kCallArgument);
    return script;
}

}  // namespace orvanel::shell
