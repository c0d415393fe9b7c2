// The checks a call of `__ovIpc` passes in the page before anything is sent, shared by the
// window and the stand-in so that both refuse the same calls with the same words: the window's
// page script is built from this file (the program carries it and calls `callChecks` at
// document start, before any script of the page ran), and orvanel-standin.js imports it.
// The page may replace Array.isArray, Uint8Array or TextEncoder later: everything the checks
// use is taken when `callChecks` runs. The page script is no module, so the file stays plain
// script apart from its last line, which the program reads as `return callChecks;`.
"use strict";

/**
 * The checks for the program's commands: `carrying` names the commands that send file contents
 * apart from their arguments, `carryingText` those of them whose contents are the argument
 * `text` (the others' are `data`), `followed` the commands whose jobs tell events.
 */
function callChecks(commands) {
  const Bytes = Uint8Array;
  const Buffer = ArrayBuffer;
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const isInteger = Number.isInteger;
  const utf8 = new TextEncoder();
  const carrying = commands.carrying.slice();
  const carryingText = commands.carryingText.slice();
  const followed = commands.followed.slice();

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

  /**
   * The file contents a call of `command` sends apart from its arguments, as bytes of its own
   * (the page may change its array once the call is made), or undefined when it sends none.
   */
  function contentsOf(command, args) {
    if (!contains(carrying, command) || typeof args !== "object" || args === null) return undefined;
    if (contains(carryingText, command)) {
      if (typeof args.text !== "string") {
        throw new Error('the argument "text" must be a string');
      }
      return utf8.encode(args.text);
    }
    const data = args.data;
    if (data instanceof Buffer) return new Bytes(data).slice();
    if (isView(data)) return new Bytes(data.buffer, data.byteOffset, data.byteLength).slice();
    if (isArray(data)) return bytesOf(data);
    throw new Error('the argument "data" must be a Uint8Array, an ArrayBuffer or an array of bytes');
  }

  /** Refuses invoke's option `onEvent` unless it can follow this call's job. */
  function checkFollowing(command, args, onEvent) {
    if (typeof onEvent !== "function") {
      throw new Error('the option "onEvent" must be a function');
    }
    if (!contains(followed, command)) {
      throw new Error('no events are named "' + command + '"');
    }
    if (typeof args !== "object" || args === null || isArray(args)) {
      throw new Error("the arguments must be a JSON object");
    }
  }

  /** Refuses a listen that could never hear anything. */
  function checkListening(name, handler) {
    if (!contains(followed, name)) {
      throw new Error('no events are named "' + name + '"');
    }
    if (typeof handler !== "function") {
      throw new Error('the argument "handler" must be a function');
    }
  }

  return Object.freeze({contentsOf, checkFollowing, checkListening});
}

export {callChecks};
