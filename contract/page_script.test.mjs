// The window's page script and bridge, as the program builds them (printed by ov_page_scripts),
// run in node against a stand-in of the program's message handler: `__ovIpc` is frozen, a call
// and its file contents go through the bridge, and the checks made in the page refuse the same
// calls with the same words as the stand-in (docs/orvanel-standin.js), sending nothing. Every
// script of the repository also passes node --check. Run by `node --test` (ctest -L contract).
import assert from "node:assert/strict";
import {execFileSync, spawnSync} from "node:child_process";
import {readdirSync} from "node:fs";
import {join} from "node:path";
import {test} from "node:test";
import {fileURLToPath} from "node:url";
import vm from "node:vm";

import {contract} from "../docs/orvanel-contract.js";
import {createStandIn} from "../docs/orvanel-standin.js";
import {refusalOf} from "./refusal_of.mjs";

const root = fileURLToPath(new URL("..", import.meta.url));
const program = process.env.OV_PAGE_SCRIPTS ?? join(root, "build", "contract", "ov_page_scripts");
const built = JSON.parse(execFileSync(program, {encoding: "utf8"}));
const notes = "/home/user/notes";

function refusalText(id, values = {}) {
  let text = contract.refusals[id];
  for (const [name, value] of Object.entries(values)) text = text.replace("{" + name + "}", value);
  return text;
}

function decoded(base64) {
  return [...Buffer.from(base64, "base64")];
}

// The program's side of the message handler: each call is answered by `answer` once its file
// contents, asked piece by piece, are in; the events call waits for `events`, then forever.
function fakeProgram(answer, events = []) {
  const calls = [];
  const bodies = new Map();
  function expect(call, size) {
    let done;
    const body = {size, bytes: [], arrived: new Promise((resolve) => { done = resolve; })};
    body.check = () => {
      if (body.bytes.length >= size) done(body.bytes);
      return body.bytes.length < size;
    };
    bodies.set(call, body);
    body.check();
    return body.arrived;
  }
  return {
    calls,
    async post(message) {
      if (message.call !== undefined) {
        calls.push(message);
        const args = JSON.parse(message.args);
        if (message.command === contract.events_command) {
          return events.length > 0 ? {status: 200, type: "application/json", body: JSON.stringify(events.shift())}
                                   : new Promise(() => {});
        }
        const bytes = message.size >= 0 ? await expect(message.call, message.size) : null;
        return answer(message.command, args, bytes);
      }
      if (message.body !== undefined) {
        const body = bodies.get(message.body);
        if (message.piece !== "") body.bytes.push(...decoded(message.piece));
        return body.check();
      }
      throw new Error("an unknown message: " + JSON.stringify(message));
    },
  };
}

function echo(command, args, bytes) {
  return {status: 200, type: "application/json", body: JSON.stringify({command, args, bytes})};
}

// A top frame: the page script in the page's world and the bridge beside it, both at its start.
function page(answer = echo, events = []) {
  const handler = fakeProgram(answer, events);
  const window = new EventTarget();
  window.setTimeout = setTimeout;
  window.webkit = {messageHandlers: {[built.handler]: {postMessage: (message) => handler.post(message)}}};
  const location = {origin: "https://orvanel.app"};
  for (const script of [built.page, built.bridge]) {
    new Function("window", "location", script)(window, location);
  }
  return {window, ipc: window.__ovIpc, calls: handler.calls};
}

function* scriptsBelow(folder) {
  for (const entry of readdirSync(folder, {withFileTypes: true})) {
    const path = join(folder, entry.name);
    if (entry.isDirectory() && entry.name !== "node_modules") yield* scriptsBelow(path);
    else if (entry.isFile() && /\.m?js$/.test(entry.name)) yield path;
  }
}

test("every script of the repository and the program's built scripts parse", () => {
  const scripts = ["docs", "src", "local", "examples", "contract"].flatMap((folder) => [...scriptsBelow(join(root, folder))]);
  assert.ok(scripts.some((path) => path.endsWith(join("src", "shell", "ipc", "page_script.js"))));
  for (const path of scripts) {
    const run = spawnSync(process.execPath, ["--check", path], {encoding: "utf8"});
    assert.equal(run.status, 0, path + ": " + run.stderr);
  }
  for (const name of ["page", "bridge"]) new vm.Script(built[name], {filename: name + ".js"});
});

test("__ovIpc is frozen and cannot be replaced", () => {
  const {window, ipc} = page();
  const held = Object.getOwnPropertyDescriptor(window, "__ovIpc");
  assert.deepEqual([held.writable, held.configurable, held.enumerable], [false, false, false]);
  assert.ok(Object.isFrozen(ipc));
  assert.deepEqual(Object.keys(ipc), ["invoke", "listen"]);
  assert.throws(() => Object.defineProperty(window, "__ovIpc", {value: {}}), TypeError);
  assert.throws(() => { "use strict"; window.__ovIpc = {}; }, TypeError);
  assert.throws(() => { ipc.invoke = () => {}; }, TypeError);
  assert.equal(window.__ovIpc, ipc);
});

test("a call and its file contents go through the bridge, the contents apart", async () => {
  const sent = [1, 2, 3, 254, 255];
  const region = new Uint8Array([9, ...sent, 9]);
  const cases = [
    ["fs:write_file", {path: notes + "/a", data: new Uint8Array(sent), append: true}, sent],
    ["fs:write_file", {path: notes + "/a", data: new Uint8Array(sent).buffer}, sent],
    ["fs:write_file", {path: notes + "/a", data: new DataView(region.buffer, 1, sent.length)}, sent],
    ["fs:write_file", {path: notes + "/a", data: sent}, sent],
    ["fs:write_file", {path: notes + "/a", data: []}, []],
    ["fs:write_text_file", {path: notes + "/a", text: "é\u{1F600}"}, [...Buffer.from("é\u{1F600}")]],
  ];
  for (const [command, args, bytes] of cases) {
    const {ipc, calls} = page();
    const answer = await ipc.invoke(command, args);
    const rest = {...args};
    delete rest.data;
    delete rest.text;
    assert.deepEqual(answer, {command, args: rest, bytes}, command);
    assert.equal(calls.length, 1);
    assert.equal(calls[0].origin, "https://orvanel.app");

    // The stand-in keeps the same bytes.
    const standIn = createStandIn({folders: [notes], picks: [notes]});
    await standIn.ipc.invoke(command, args);
    assert.deepEqual([...await standIn.ipc.invoke("fs:read_file", {path: notes + "/a"})], bytes, command);
  }

  // The bytes are taken when the call is made: a change of the page's array afterwards is not sent.
  const {ipc} = page();
  const data = new Uint8Array(sent);
  const answer = ipc.invoke("fs:write_file", {path: notes + "/a", data});
  data.fill(0);
  assert.deepEqual((await answer).bytes, sent);

  // A call without contents sends none, and an answer that is no JSON comes as text.
  const plain = page(() => ({status: 200, type: "text/plain", body: "/home/user"}));
  assert.equal(await plain.ipc.invoke("core:path:resolve_directory", {directory: "home"}), "/home/user");
  assert.equal(plain.calls[0].size, -1);
  const refused = page(() => ({status: 403, type: "text/plain", body: refusalText("permission", {command: "x"})}));
  assert.equal(await refusalOf(refused.ipc.invoke("fs:exists", {path: "/"})), refusalText("permission", {command: "x"}));
});

test("a followed call's own handler hears its job", async () => {
  const ended = {call: 1, command: "atelier_download", job: 4, kind: "download", phase: "ended", subject: "u", ok: true};
  const {ipc, calls} = page(echo, [{events: [ended], next: 1}]);
  const heard = [];
  const told = new Promise((resolve) => {
    ipc.invoke("atelier_download", {request: "{}"}, {onEvent: (event) => { heard.push(event); resolve(); }});
  });
  await told;
  assert.deepEqual(heard, [ended]);
  const call = calls.find((message) => message.command === "atelier_download");
  assert.equal(JSON.parse(call.args).call, 1);
  assert.deepEqual(JSON.parse(calls.find((message) => message.command === contract.events_command).args), {after: 0});
});

test("the page and the stand-in refuse the same calls with the same words, sending nothing", async () => {
  const handler = () => {};
  const path = notes + "/a";
  const cases = [
    ["fs:write_file", {path, data: "x"}, undefined, refusalText("data")],
    ["fs:write_file", {path}, undefined, refusalText("data")],
    ["fs:write_file", [1, 2], undefined, refusalText("data")],
    ["fs:write_file", {path, data: [1, 256]}, undefined, refusalText("bytes", {index: "1", what: "256"})],
    ["fs:write_file", {path, data: [-1]}, undefined, refusalText("bytes", {index: "0", what: "-1"})],
    ["fs:write_file", {path, data: [1.5]}, undefined, refusalText("bytes", {index: "0", what: "1.5"})],
    ["fs:write_file", {path, data: ["a"]}, undefined, refusalText("bytes", {index: "0", what: "a string"})],
    ["fs:write_file", {path, data: [0, {}]}, undefined, refusalText("bytes", {index: "1", what: "an object"})],
    ["fs:write_file", {path, data: [null]}, undefined, refusalText("bytes", {index: "0", what: "null"})],
    ["fs:write_file", {path, data: [true]}, undefined, refusalText("bytes", {index: "0", what: "true"})],
    ["fs:write_text_file", {path, text: 5}, undefined, refusalText("text")],
    ["fs:write_text_file", {path, data: [1]}, undefined, refusalText("text")],
    ["atelier_download", {request: "{}"}, {onEvent: 5}, refusalText("on event")],
    ["atelier_detect", {request: "{}"}, {onEvent: handler}, refusalText("event name", {name: "atelier_detect"})],
    ["atelier_download", [], {onEvent: handler}, refusalText("arguments")],
  ];
  for (const [command, args, options, expected] of cases) {
    const {ipc, calls} = page();
    assert.equal(await refusalOf(ipc.invoke(command, args, options)), expected, command);
    assert.equal(calls.length, 0, expected);
    const standIn = createStandIn({folders: [notes], picks: [notes]});
    assert.equal(await refusalOf(standIn.ipc.invoke(command, args, options)), expected, command);
    assert.equal(standIn.exists(path), false);
  }

  const listens = [
    ["atelier_detect", handler, refusalText("event name", {name: "atelier_detect"})],
    ["nothing", handler, refusalText("event name", {name: "nothing"})],
    ["atelier_download", 5, refusalText("handler")],
  ];
  for (const [name, listener, expected] of listens) {
    const {ipc, calls} = page();
    assert.throws(() => ipc.listen(name, listener), {message: expected});
    assert.throws(() => createStandIn().ipc.listen(name, listener), {message: expected});
    assert.equal(calls.length, 0);
  }
});

test("the bridge refuses a name longer than any command's and arguments over the cap", async () => {
  const longest = Math.max(...contract.commands.map((command) => command.name.length), contract.events_command.length);
  const {ipc, calls} = page();
  assert.equal(await refusalOf(ipc.invoke("x".repeat(longest + 1))), refusalText("name length"));
  const [before] = contract.refusals["body cap"].split("{size}");
  const cap = 4 * 1024 * 1024;  // docs/ipc.md: "longer than 4 MiB"
  const over = await refusalOf(ipc.invoke("fs:exists", {path: "a".repeat(cap)}));
  assert.ok(over.startsWith(before), over);
  assert.equal(calls.length, 0);
});
