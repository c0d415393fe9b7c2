// The stand-in (docs/orvanel-standin.js) and the helper (docs/orvanel-client.js) against the
// contract: every declared command answers with its documented shape, every text they give is a
// documented one, the long jobs tell their events as the window does, and the helper reaches
// every command. Run by `node --test` (ctest -L contract).
import assert from "node:assert/strict";
import {readFileSync} from "node:fs";
import {test} from "node:test";

import * as client from "../docs/orvanel-client.js";
import {contract} from "../docs/orvanel-contract.js";
import {createStandIn, installStandIn} from "../docs/orvanel-standin.js";
import {refusalOf} from "./refusal_of.mjs";

const declared = JSON.parse(readFileSync(new URL("./ipc.json", import.meta.url), "utf8"));
const home = "/home/user";
const notes = home + "/notes";

function standIn(options = {}) {
  return createStandIn({
    files: {[notes + "/a.md"]: "# A\n", [notes + "/b.txt"]: "b", [home + "/outside.md"]: "no"},
    picks: [notes],
    ...options,
  });
}

test("the generated values are the contract's", () => {
  assert.deepEqual(contract.commands.map((c) => c.name), declared.commands.map((c) => c.name));
  assert.deepEqual(contract.followed, declared.events.followed);
  assert.deepEqual(contract.formats, declared.convert.formats);
});

test("every declared command answers with its documented shape", async () => {
  const {ipc} = standIn();
  const request = (value) => ({request: JSON.stringify(value)});
  const atelier = async (command, value) => JSON.parse(await ipc.invoke(command, request(value)));
  const answers = {
    atelier_detect: await atelier("atelier_detect", {ids: ["git", "libreoffice"]}),
    atelier_install: await atelier("atelier_install", {id: "libreoffice"}),
    atelier_open: await atelier("atelier_open", {path: notes + "/a.md"}),
    atelier_convert: await atelier("atelier_convert", {sources: [notes + "/a.md"], output: notes + "/a.docx", format: "docx"}),
    atelier_download: await atelier("atelier_download", {dir: notes, url: "https://example.org/R%C3%A9sum%C3%A9.PDF"}),
    atelier_relay: await atelier("atelier_relay", {kind: "detect"}),
    "dialog:open": await ipc.invoke("dialog:open", {directory: true, default_path: home + "/picked"}),
    "fs:exists": await ipc.invoke("fs:exists", {path: notes + "/a.md"}),
    "fs:stat": await ipc.invoke("fs:stat", {path: notes + "/a.md"}),
    "fs:read_dir": await ipc.invoke("fs:read_dir", {path: notes}),
    "fs:read_file": await ipc.invoke("fs:read_file", {path: notes + "/b.txt"}),
    "fs:read_text_file": await ipc.invoke("fs:read_text_file", {path: notes + "/a.md"}),
    "fs:mkdir": await ipc.invoke("fs:mkdir", {path: notes + "/x/y", recursive: true}),
    "fs:write_file": await ipc.invoke("fs:write_file", {path: notes + "/x/bytes", data: [1, 2, 255]}),
    "fs:write_text_file": await ipc.invoke("fs:write_text_file", {path: notes + "/x/t.txt", text: "é"}),
    "fs:remove": await ipc.invoke("fs:remove", {path: notes + "/x", recursive: true}),
    "core:path:resolve_directory": await ipc.invoke("core:path:resolve_directory", {directory: "download"}),
    "core:path:resolve": await ipc.invoke("core:path:resolve", {paths: ["a", "../b", "/c", "d"]}),
    "core:path:normalize": await ipc.invoke("core:path:normalize", {path: "/a/./b/../../../c/"}),
    "core:path:join": await ipc.invoke("core:path:join", {paths: ["a", "", "b/../c"]}),
    "core:path:dirname": await ipc.invoke("core:path:dirname", {path: "/a/b"}),
    "core:path:basename": await ipc.invoke("core:path:basename", {path: "/a/b.md", ext: ".md"}),
    "core:path:extname": await ipc.invoke("core:path:extname", {path: "a.tar.gz"}),
    "core:path:is_absolute": await ipc.invoke("core:path:is_absolute", {path: "a"}),
  };
  assert.deepEqual(Object.keys(answers).sort(), declared.commands.map((c) => c.name).sort());
  assert.deepEqual(answers.atelier_detect, {tools: [
    {found: false, id: "libreoffice"},
    {found: true, id: "git", path: "/usr/bin/git", version: "git version 2.39.5"}]});
  assert.deepEqual(Object.keys(answers.atelier_install), ["code", "duration_ms", "ok", "output"]);
  assert.equal(answers.atelier_install.ok, true);
  assert.deepEqual(answers.atelier_open, {ok: true});
  assert.deepEqual(answers.atelier_convert, {ok: true});
  assert.deepEqual(answers.atelier_download, {name: "resume.pdf", ok: true, size: 81, type: "text/plain"});
  assert.equal(answers.atelier_relay.tools.length, contract.catalogue.filter((t) => t.program).length);
  assert.equal(answers["dialog:open"], home + "/picked");
  assert.equal(answers["fs:exists"], true);
  assert.deepEqual(Object.keys(answers["fs:stat"]).sort(),
                   declared.types.find((t) => t.name === "FileInfo").fields.map((f) => f.name).sort());
  assert.deepEqual(answers["fs:read_dir"].map((e) => e.name), ["a.docx", "a.md", "b.txt", "resume.pdf"]);
  assert.deepEqual([...answers["fs:read_file"]], [98]);
  assert.equal(answers["fs:read_text_file"], "# A\n");
  for (const command of ["fs:mkdir", "fs:write_file", "fs:write_text_file", "fs:remove"]) {
    assert.equal(answers[command], null, command);
  }
  assert.equal(answers["core:path:resolve_directory"], home + "/Downloads");
  assert.equal(answers["core:path:resolve"], "/c/d");
  assert.equal(answers["core:path:normalize"], "/c");
  assert.equal(answers["core:path:join"], "a/c");
  assert.equal(answers["core:path:dirname"], "/a");
  assert.equal(answers["core:path:basename"], "b");
  assert.equal(answers["core:path:extname"], "gz");
  assert.equal(answers["core:path:is_absolute"], false);
});

test("atelier answers are compact JSON with their keys in order", async () => {
  const {ipc} = standIn({downloads: {"https://example.org/a": {body: "12345", type: "Text/Plain; charset=utf-8"}}});
  const text = await ipc.invoke("atelier_download", {request: JSON.stringify({url: "https://example.org/a", dir: notes})});
  assert.equal(text, '{"name":"a.txt","ok":true,"size":5,"type":"text/plain"}');
  assert.equal(await ipc.invoke("atelier_open", {request: "not json"}), '{"error":"no such file","ok":false}');
});

// Each case: the call, and the documented text it must be refused or failed with.
const failures = [
  [["dialog:save", {}], 'the command "dialog:save" is not allowed for this page', "permission"],
  [["fs:copy_file", {}], 'the command "fs:copy_file" is not allowed for this page', "permission"],
  [["atelier_detect", [1]], "the arguments must be a JSON object", "arguments"],
  [["atelier_detect", {request: {}}], 'the command "atelier_detect" needs the argument "request" as a string', "request"],
  [["fs:read_text_file", {}], 'the argument "path" must be a string', "path"],
  [["fs:read_text_file", {path: home + "/outside.md"}], "outside the folders you opened", "outside the folders you opened"],
  [["fs:read_text_file", {path: notes + "/../outside.md"}], "outside the folders you opened", "outside the folders you opened"],
  [["fs:read_text_file", {path: notes + "/missing"}], notes + "/missing: No such file or directory", "fs system"],
  [["fs:write_text_file", {path: notes + "/t"}], 'the argument "text" must be a string', "text"],
  [["fs:write_file", {path: notes + "/t", data: "x"}], 'the argument "data" must be a Uint8Array, an ArrayBuffer or an array of bytes', "data"],
  [["fs:write_file", {path: notes + "/t", data: [1, 256]}], 'the argument "data" must hold bytes, integers from 0 to 255 (item 1 is 256)', "bytes"],
  [["dialog:open", {directory: "yes"}], 'the option "directory" must be true or false', "option"],
  [["dialog:open", {filters: [{name: 1}]}], 'the option "filters" must be an array of {name, extensions} objects', "option"],
  [["core:path:dirname", {}], 'the argument "path" must be a string', "path"],
  [["core:path:join", {paths: [1]}], 'the argument "paths" must be an array of strings', "list argument"],
  [["core:path:resolve_directory", {directory: "attic"}], 'no standard folder is named "attic"', "folder unknown"],
];

test("refusals are the documented texts, and each has its kind", async () => {
  for (const [[command, args], text, kind] of failures) {
    const {ipc} = standIn();
    const message = await refusalOf(ipc.invoke(command, args));
    assert.equal(message, text, command);
    assert.equal(client.errorKind(new Error(message)), kind, message);
  }
  const {ipc} = standIn({standardFolders: {download: null}});
  const message = await refusalOf(ipc.invoke("core:path:resolve_directory", {directory: "download"}));
  assert.equal(message, 'the folder "download" is not set on this computer');
  assert.equal(client.errorKind(message), "folder unset");
});

const jobFailures = [
  ["atelier_install", {}, "no program named", {}],
  ["atelier_install", {id: "cursor"}, "no install for this system", {}],
  ["atelier_install", {id: "git"}, "installer missing on this computer", {installer: false}],
  ["atelier_open", {path: notes + "/a.md", app: "vscode"}, "program not found", {}],
  ["atelier_open", {path: home + "/outside.md"}, "outside the folders you opened", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.DOCX", format: "DOCX"}, "format not allowed", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.odt", format: "docx"}, "format not allowed", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/b.txt", format: "html"}, "format not allowed", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.html", format: "html", reference: notes + "/b.txt"}, "reference does not fit", {}],
  ["atelier_convert", {sources: [], output: notes + "/a.html", format: "html"}, "no such file", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.pdf", format: "pdf"}, "libreoffice missing", {}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.odt", format: "odt"}, "pandoc missing", {tools: {}}],
  ["atelier_convert", {source: notes + "/a.md", output: notes + "/a.md", format: "html"}, "format not allowed", {}],
  ["atelier_download", {dir: notes, url: "ftp://example.org/a"}, "only http and https", {}],
  ["atelier_download", {dir: notes, url: "example.org/a"}, "bad address", {}],
  ["atelier_download", {dir: notes + "/none", url: "https://example.org/a"}, "no such folder", {}],
  ["atelier_download", {dir: notes, url: "https://example.org/gone"}, "http 404", {downloads: {"https://example.org/gone": {status: 404}}}],
  ["atelier_download", {dir: notes, url: "https://example.org/a"}, "error sending request for url (https://example.org/a)",
   {fail: {download: (request) => "error sending request for url (" + JSON.parse(request).url + ")"}}],
  ["atelier_relay", {kind: "install", args: {id: "git"}}, "confirm on the computer", {}],
  ["atelier_relay", {kind: "open", args: {path: notes}}, "confirm on the computer", {}],
  ["atelier_relay", {kind: 7}, "bad request", {}],
  ["atelier_relay", {kind: "Detect"}, "confirm on the computer", {}],
];

test("atelier failures carry the documented error words, each of its own kind", async () => {
  const documented = new Set(declared.atelier_errors.map((e) => e.words));
  for (const [command, request, words, options] of jobFailures) {
    const {ipc} = standIn(options);
    const answer = JSON.parse(await ipc.invoke(command, {request: JSON.stringify(request)}));
    assert.deepEqual(answer, {error: words, ok: false}, `${command} ${JSON.stringify(request)}`);
    const kind = client.errorKind(answer);
    assert.notEqual(kind, "other", words);
    assert.ok(documented.has(kind), `${words} is of kind ${kind}`);
  }
});

test("every kind is classified, and what no table lists is other", () => {
  for (const [kind, text, where] of contract.error_kinds) {
    const example = text.replace(/\{[^}]*\}/g, "x");
    if (where !== "atelier") assert.equal(client.errorKind(new Error(example)), kind, example);
    if (where !== "refusal") assert.equal(client.errorKind({error: example, ok: false}), kind, example);
  }
  assert.equal(client.errorKind("Permission denied"), "other");
  // A tool's output is no refusal, even when it reads like "{path}: {reason}".
  assert.equal(client.errorKind({error: "pandoc: unknown reader", ok: false}), "other");
  assert.equal(client.errorKind(new Error("/a: No such file or directory")), "fs system");
  assert.equal(client.errorKind("the command failed"), "command failed bare");
  assert.equal(client.errorKind("the command failed: out of memory"), "command failed");
});

test("a download is followed: started, byte counts, ended; a late listener still hears them", async () => {
  const s = standIn({slow: {download: 40}, downloads: {"https://example.org/big": {body: "x".repeat(1000), type: "application/octet-stream"}}});
  const answer = s.ipc.invoke("atelier_download", {request: JSON.stringify({dir: notes, url: "https://example.org/big"})});
  await answer;
  const events = [];
  s.ipc.listen("atelier_download", (event) => events.push(event));
  await s.settle();
  assert.deepEqual(events[0], {command: "atelier_download", job: 1, kind: "download", subject: "https://example.org/big", phase: "started"});
  assert.deepEqual(events.at(-1), {command: "atelier_download", job: 1, kind: "download", subject: "https://example.org/big", phase: "ended", ok: true});
  // Counts that waited were merged into the newest.
  assert.deepEqual(events.filter((e) => e.phase === "progress").map((e) => [e.received, e.total]), [[1000, 1000]]);
});

test("a job refused before it runs still tells started, then ended ok false", async () => {
  const s = standIn();
  const events = [];
  s.ipc.listen("atelier_convert", (event) => events.push([event.job, event.phase, event.ok]));
  for (let i = 0; i < 2; i++) {
    await s.ipc.invoke("atelier_convert", {request: JSON.stringify({source: notes + "/a.md", output: notes + "/b.txt", format: "html"})});
  }
  await s.settle();
  assert.deepEqual(events, [[1, "started", undefined], [1, "ended", false], [2, "started", undefined], [2, "ended", false]]);
});

test("listen refuses names and handlers as the window does", () => {
  const {ipc} = standIn();
  assert.throws(() => ipc.listen("atelier_detect", () => {}), {message: 'no events are named "atelier_detect"'});
  assert.throws(() => ipc.listen("atelier_download", 3), {message: 'the argument "handler" must be a function'});
});

test("the helper reaches every command, through the installed stand-in", async () => {
  const s = installStandIn({files: {[notes + "/a.md"]: "# A\n"}, picks: [notes]});
  try {
    assert.equal(globalThis.__ovShell.platform, "desktop");
    const stop = client.listen("atelier_convert", () => {});
    assert.deepEqual(await client.atelier("atelier_detect", {ids: ["git"]}),
                     {answer: {tools: [{found: true, id: "git", path: "/usr/bin/git", version: "git version 2.39.5"}]}});
    await client.atelier("atelier_install", {id: "pandoc"});
    await client.atelier("atelier_open", {path: notes});
    assert.deepEqual(await client.atelier("atelier_convert", {source: notes + "/a.md", output: notes + "/a.md", format: "html"}),
                     {error: "format not allowed"});
    await client.atelier("atelier_download", {dir: notes, url: "https://example.org/a"});
    await client.atelier("atelier_relay", {kind: "detect"});
    assert.equal(await client.openDialog({directory: true, default_path: home + "/other"}), home + "/other");
    await client.fs.mkdir(notes + "/d");
    await client.fs.writeFile(notes + "/d/b", new Uint8Array([7]));
    await client.fs.writeTextFile(notes + "/d/t", "one", {append: true});
    assert.equal(await client.fs.exists(notes + "/d/t"), true);
    assert.equal((await client.fs.stat(notes + "/d/b")).size, 1);
    assert.equal((await client.fs.readDir(notes + "/d")).length, 2);
    assert.deepEqual([...await client.fs.readFile(notes + "/d/b")], [7]);
    assert.equal(await client.fs.readTextFile(notes + "/d/t"), "one");
    await client.fs.remove(notes + "/d", {recursive: true});
    await client.path.resolveDirectory("home");
    await client.path.resolve("a");
    await client.path.normalize("a/..");
    await client.path.join("a", "b");
    await client.path.dirname("/a");
    assert.equal(await client.path.basename("/a/b.md", ".md"), "b");
    await client.path.extname("a.b");
    await client.path.isAbsolute("/a");
    stop();
    const reached = new Set(s.calls.map((c) => c.command));
    assert.deepEqual([...reached].sort(), declared.commands.map((c) => c.name).sort());
  } finally {
    s.uninstall();
  }
  assert.equal(globalThis.__ovIpc, undefined);
  await assert.rejects(client.fs.exists("/"), {message: "not inside the Orvanel window"});
});

test("a call with onEvent hears its own job only, though another shares its subject", async () => {
  const s = standIn({slow: {download: 20}});
  const url = "https://example.org/same.pdf";
  const request = {request: JSON.stringify({dir: notes, url})};
  const heard = [[], []];
  const listened = [];
  s.ipc.listen("atelier_download", (event) => listened.push(event.job));
  const answers = await Promise.all(heard.map((events) =>
    s.ipc.invoke("atelier_download", request, {onEvent: (event) => events.push(event)})));
  await s.settle();
  assert.deepEqual(answers.map((a) => JSON.parse(a).name), ["same.pdf", "same-2.pdf"]);
  const jobs = heard.map((events) => new Set(events.map((e) => e.job)));
  assert.deepEqual(jobs.map((set) => set.size), [1, 1]);
  assert.notDeepEqual([...jobs[0]], [...jobs[1]]);
  for (const events of heard) {
    assert.equal(events[0].phase, "started");
    assert.equal(events.at(-1).phase, "ended");
    assert.ok(events.every((e) => e.subject === url && e.call === events[0].call));
  }
  assert.equal(listened.length, heard[0].length + heard[1].length, "listeners hear both jobs");
  await assert.rejects(s.ipc.invoke("atelier_detect", {request: "{}"}, {onEvent: () => {}}),
                       {message: 'no events are named "atelier_detect"'});
  await assert.rejects(s.ipc.invoke("atelier_download", request, {onEvent: 1}),
                       {message: 'the option "onEvent" must be a function'});
});

test("follow gives each call its job number beside the outcome", async () => {
  const s = installStandIn({files: {[notes + "/a.md"]: "# A"}, picks: [notes]});
  try {
    const first = await client.follow("atelier_convert", {source: notes + "/a.md", output: notes + "/a.html", format: "html"});
    const retry = await client.follow("atelier_convert", {source: notes + "/a.md", output: notes + "/a.html", format: "html"});
    assert.deepEqual(first, {job: 1, answer: {ok: true}});
    assert.deepEqual(retry, {job: 2, error: "output exists"});
    assert.deepEqual(await client.follow("atelier_relay", {kind: "detect", args: {ids: []}}), {job: null, answer: {tools: []}});
  } finally {
    s.uninstall();
  }
});

test("an open is followed to the opener's end: no application is ok false, the answer stays ok", async () => {
  const s = standIn({opener: (path) => !path.endsWith(".xyz"), files: {[notes + "/odd.xyz"]: "?", [notes + "/a.md"]: "# A"}});
  for (const [file, ok] of [["odd.xyz", false], ["a.md", true]]) {
    const events = [];
    const answer = await s.ipc.invoke("atelier_open", {request: JSON.stringify({path: notes + "/" + file})},
                                      {onEvent: (event) => events.push(event)});
    await s.settle();
    assert.equal(answer, '{"ok":true}');
    assert.deepEqual(events.map((e) => [e.kind, e.phase, e.subject, e.ok]),
                     [["open", "started", notes + "/" + file, undefined], ["open", "ended", notes + "/" + file, ok]]);
  }
});
