// The bridge, in the program's own script world of the top frame: the only script that can
// reach the program's message handler. It hears the page script's calls as events of the window
// (listening before any script of the page ran), refuses arguments over the cap before they
// leave the web process, and sends file contents piece by piece, each only when the program asks
// for it: a call refused by its checks sends none. The program calls this function with its
// values (`program`, written by page_script.cpp: the handler's name, the longest command name,
// the cap on the arguments and the refusals over it, the size of a piece, the events' names).
(function defineBridge(program) {
  "use strict";
  const handler = window.webkit.messageHandlers[program.handler];
  const post = handler.postMessage.bind(handler);
  const longestCommand = program.longestCommand;
  const nameTooLong = program.nameTooLong;
  const maxArgs = program.maxArgs;
  const tooLarge = program.tooLarge;
  const pieceSize = program.pieceSize;
  const callEvent = program.callEvent;
  const replyEvent = program.replyEvent;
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
    window.dispatchEvent(new CustomEvent(replyEvent, {detail: reply}));
  }

  window.addEventListener(callEvent, (event) => {
    event.stopImmediatePropagation();
    const message = event.detail;
    if (!message || typeof message !== "object") return;
    call(message).then(
      (reply) => answer({id: message.id, status: reply.status, type: reply.type, body: reply.body}),
      (error) => answer({id: message.id, status: 500, type: "text/plain",
                         body: "the call did not reach the program (" +
                               String(error && error.message) + ")"}));
  }, true);
})
