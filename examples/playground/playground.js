// The playground: one page that calls every command the site may call, through small forms,
// and logs each call with its answer or refusal. The lists it offers (formats, tools, commands)
// come from the contract the program is checked against (/ipc.json).
import {isFailure, orvanelIpc} from "/orvanel-client.js";

const $ = (id) => document.getElementById(id);
const ipc = orvanelIpc();
const entries = [];
const jobEvents = [];
const progressTexts = [];  // every text the download's progress line showed, in order
const barWidths = new Set();  // the widths the progress bar had beside those texts
const eventWaiters = [];
let contract = null;
let picked = null;
let home = null;
let pending = Promise.resolve();

// ------------------------------------------------------------------ calls and the log

function shown(value) {
  if (value instanceof Uint8Array) return "bytes [" + Array.from(value).join(", ") + "]";
  return typeof value === "string" ? value : JSON.stringify(value);
}

function log(command, args, kind, outcome) {
  const entry = {command, args, kind, outcome};
  entries.push(entry);
  const item = document.createElement("li");
  item.className = kind;
  const time = new Date().toISOString().slice(11, 19);
  item.textContent = `${time} ${command} ${JSON.stringify(args)} → ${kind}: ${outcome}`;
  $("log").prepend(item);
  return entry;
}

// Calls a command; logs the answer ("answered"), an atelier failure object ("failed") or the
// refusal ("refused"), and gives back the answer (rejecting on a refusal).
async function call(command, args) {
  if (!ipc) {
    log(command, args, "refused", "not inside the Orvanel window");
    throw new Error("not inside the Orvanel window");
  }
  let value;
  try {
    value = await ipc.invoke(command, args);
  } catch (error) {
    log(command, args, "refused", error.message);
    throw error;
  }
  let kind = "answered";
  if (command.startsWith("atelier_")) {
    try {
      // An install whose installer ran and gave up answers ok false without an error: it
      // failed all the same.
      const answer = JSON.parse(value);
      if (isFailure(answer) || answer.ok === false) kind = "failed";
    } catch {
      // an answer that is not JSON is logged as it is
    }
  }
  log(command, args, kind, shown(value));
  return value;
}

// An atelier job: the request object in, the parsed answer out.
async function job(command, request) {
  return JSON.parse(await call(command, {request: JSON.stringify(request)}));
}

// A control's action: the page stays usable whatever happens; `pending` lets the self-test wait.
function action(handler) {
  return (event) => {
    if (event) event.preventDefault();
    pending = handler().catch(() => {});
    return pending;
  };
}

// ------------------------------------------------------------------ following the long jobs

function bytes(count) {
  return count < 1024 ? `${count} B` : count < 1048576 ? `${(count / 1024).toFixed(1)} KiB`
                                                       : `${(count / 1048576).toFixed(1)} MiB`;
}

let downloadReceived = 0;

function showDownloadText(text) {
  $("download-progress-text").textContent = text;
  progressTexts.push(text);
  barWidths.add(Math.round($("download-progress").getBoundingClientRect().width));
}

// A small file arrives in one piece, before anyone could see the bar move: the line then says
// how much arrived, and the larger sample shows the bar on its way.
function showDownload(event) {
  const bar = $("download-progress");
  if (event.phase === "started") {
    downloadReceived = 0;
    bar.removeAttribute("value");  // indeterminate until the first count
    showDownloadText("started: " + event.subject);
  } else if (event.phase === "progress") {
    downloadReceived = event.received;
    if (event.total) {
      bar.max = event.total;
      bar.value = event.received;
      showDownloadText(`${bytes(event.received)} of ${bytes(event.total)}`);
    } else {
      showDownloadText(`${bytes(event.received)} (no length declared)`);
    }
  } else {
    bar.max = 1;
    bar.value = event.ok ? 1 : 0;
    const arrived = downloadReceived ? `: ${bytes(downloadReceived)}` : "";
    showDownloadText(event.ok ? "done" + arrived : "failed");
  }
}

// The status of a row's install, beside its button, in a cell of fixed width.
function installStatus(id, text, failed = false) {
  const row = $("tools").querySelector(`tr[data-id="${CSS.escape(id)}"]`);
  if (!row) return;
  const status = row.cells[4].querySelector(".status");
  status.textContent = text;
  status.title = text;
  status.classList.toggle("failed", failed);
}

// The ids whose install call has not answered yet. The events travel apart from the answers, so
// a quick failure's "started" can arrive after its answer; it must not cover the answer's words.
const installsAwaited = new Set();

function showInstall(event) {
  if (event.phase === "started" && installsAwaited.has(event.subject)) {
    installStatus(event.subject, "installing…");
  }
}

// The job's answer says what went wrong ("no such file"), the page says which file: the answer
// replaces the "failed" of the event, whichever of them comes last.
let convertOutcome = null;

function showConvertStatus(text, failed) {
  $("convert-status").textContent = text;
  $("convert-status").classList.toggle("failed", failed);
}

function showConvert(event) {
  if (event.phase === "started") {
    showConvertStatus("converting to " + event.subject + "…", false);
  } else if (convertOutcome) {
    showConvertStatus(convertOutcome, !event.ok);
  } else {
    showConvertStatus(event.ok ? "done: " + event.subject : "failed", !event.ok);
  }
}

// The program tells the page when its long jobs start and end, and how far a download got.
function follow() {
  const shows = {download: showDownload, install: showInstall, convert: showConvert};
  for (const command of contract.events.followed) {
    ipc.listen(command, (event) => {
      jobEvents.push(event);
      shows[event.kind](event);
      for (const waiter of eventWaiters.splice(0)) waiter();
    });
  }
}

// ------------------------------------------------------------------ the panels

function showShell() {
  const shell = window.__ovShell;
  if (!shell) {
    $("shell-state").textContent =
      "Not inside the Orvanel window: __ovShell and __ovIpc are absent, every call is refused here.";
    return;
  }
  $("shell-state").textContent = ipc ? "Inside the Orvanel window." : "__ovShell is here, __ovIpc is not.";
  for (const [name, value] of Object.entries(shell)) {
    const pair = document.createElement("div");
    const term = document.createElement("dt");
    const detail = document.createElement("dd");
    term.textContent = name;
    detail.textContent = JSON.stringify(value);
    pair.append(term, detail);
    $("shell").append(pair);
  }
}

function cellOf(row, text, className) {
  const cell = row.insertCell();
  cell.textContent = text;
  cell.title = text;  // the whole text, where the column cuts it short
  if (className) cell.className = className;
  return cell;
}

function installable(id) {
  return contract.catalogue.tools.some((tool) => tool.id === id && tool.install);
}

async function detect() {
  const answer = await job("atelier_detect", {});
  const body = $("tools").tBodies[0];
  body.replaceChildren();
  for (const tool of answer.tools || []) {
    const row = body.insertRow();
    row.dataset.id = tool.id;
    cellOf(row, tool.id);
    cellOf(row, tool.found ? "yes" : "no", tool.found ? "found" : "missing");
    cellOf(row, tool.path || "");
    cellOf(row, tool.found ? (tool.version === null ? "(none)" : tool.version) : "");
    const actions = row.insertCell();
    // A tool that is already there needs no installing.
    if (installable(tool.id) && !tool.found) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = "small";
      button.id = "install-" + tool.id;
      button.textContent = "Install";
      button.addEventListener("click", action(() => install(tool.id)));
      actions.append(button, " ");
    }
    const status = document.createElement("span");
    status.className = "status note";
    actions.append(status);
  }
}

// The installer's last words say why it failed (pkexec without a password agent: "Error
// getting authority: ..."), the exit code alone does not.
function lastLine(text) {
  return (text || "").split("\n").map((line) => line.trim()).filter(Boolean).pop() || "";
}

async function install(id) {
  installsAwaited.add(id);
  let answer;
  try {
    answer = await job("atelier_install", {id});
  } finally {
    installsAwaited.delete(id);
  }
  let status = answer.error || "installed";
  if (!answer.error && !answer.ok) {
    const cause = lastLine(answer.output);
    status = (cause ? cause + " " : "") + `(installer exited with ${answer.code})`;
  }
  installStatus(id, status, !answer.ok);
  // Installed: nothing more to press (a failed one can be tried again).
  const button = $("install-" + id);
  if (button && answer.ok) button.disabled = true;
}

function folderDefaults(folder) {
  $("picked").textContent = folder;
  $("open-path").value = folder;
  $("download-dir").value = folder;
  anyExample();
}

// The conversion's fields name a file that is there: the one just downloaded or clicked in the
// listing (before that they stay empty, their placeholder says how to fill them).
function convertFrom(path) {
  $("convert-sources").value = path;
  $("convert-output").value = path.replace(/\.[^./]*$/, "") + "." + $("convert-format").value;
}

async function pick() {
  const options = {
    directory: true,
    recursive: $("recursive").checked,
    title: "Pick a folder for the playground",
  };
  if (home) options.default_path = home;  // the dialog starts in the user's home folder
  const folder = await call("dialog:open", options);
  if (folder === null) return;
  picked = folder;
  folderDefaults(folder);
  await list();
}

let listed = [];  // the picked folder's entries, as last listed

async function list() {
  if (!picked) return;
  const listing = await call("fs:read_dir", {path: picked});
  listed = listing;
  const body = $("listing").tBodies[0];
  body.replaceChildren();
  for (const entry of listing) {
    const row = body.insertRow();
    cellOf(row, entry.name);
    cellOf(row, entry.is_directory ? "folder" : entry.is_symlink ? "link" : "file");
    row.addEventListener("click", () => {
      const path = picked + "/" + entry.name;
      $("open-path").value = path;
      if (!entry.is_directory) convertFrom(path);
    });
  }
  // A folder picked again that already holds a sample converts it as it comes.
  const sample = listing.find((entry) => entry.name === "hello.md" && !entry.is_directory);
  if (sample && !$("convert-sources").value) convertFrom(picked + "/hello.md");
  anyExample();
}

async function open() {
  const request = {path: $("open-path").value};
  if ($("open-app").value) request.app = $("open-app").value;
  await job("atelier_open", request);
}

async function convert() {
  const request = {
    sources: $("convert-sources").value.split("\n").map((line) => line.trim()).filter(Boolean),
    output: $("convert-output").value,
    format: $("convert-format").value,
  };
  if ($("convert-reference").value) request.reference = $("convert-reference").value;
  if (!request.sources.length) {
    showConvertStatus("nothing to convert: download the sample or click a file in the listing", true);
    return;
  }
  convertOutcome = null;
  const answer = await job("atelier_convert", request);
  convertOutcome = answer.error
    ? "failed: " + answer.error + await concerned(answer.error, request)
    : "done: " + request.output;
  showConvertStatus(convertOutcome, Boolean(answer.error));
  await list();
}

// The job's words name no file: the page asks, for each file the request named, whether it is
// there (a path outside the picked folders is refused, which names it as well).
async function concerned(error, request) {
  const named = [...request.sources, ...(request.reference ? [request.reference] : [])];
  if (error === "no such file") {
    for (const path of named) {
      if (!(await call("fs:exists", {path}).catch(() => true))) return ": " + path;
    }
    return ": " + request.output + " (its folder)";
  }
  if (error === "outside the folders you opened") {
    for (const path of [...named, request.output]) {
      if (await call("fs:exists", {path}).then(() => false, () => true)) return ": " + path;
    }
  }
  return "";
}

async function download() {
  const request = {url: $("download-url").value, dir: $("download-dir").value};
  if ($("download-name").value) request.name = $("download-name").value;
  $("download-result").textContent = "downloading " + request.url + "…";
  $("download-result").classList.remove("failed");
  const answer = await job("atelier_download", request);
  $("download-result").textContent = answer.error
    ? `failed: ${answer.error}: ${answer.error === "no such folder" ? request.dir : request.url}`
    : `${answer.name}, ${answer.size} bytes, ${answer.type || "no type"}`;
  $("download-result").classList.toggle("failed", Boolean(answer.error));
  if (!answer.error) convertFrom(request.dir + "/" + answer.name);
  await list();
}

async function relay() {
  let args;
  try {
    args = JSON.parse($("relay-args").value);
  } catch (error) {
    log("atelier_relay", $("relay-args").value, "refused", "args are not JSON: " + error.message);
    return;
  }
  await job("atelier_relay", {kind: $("relay-kind").value, args});
}

async function any() {
  let args;
  try {
    args = JSON.parse($("any-args").value);
  } catch (error) {
    log($("any-command").value, $("any-args").value, "refused", "args are not JSON: " + error.message);
    return;
  }
  await call($("any-command").value, args);
}

// A working example for each command, from what the page has at hand: the picked folder and
// the files last listed in it. The file commands work only inside a picked folder, so before a
// pick they say so instead.
const NOTE = "playground-note.txt";
const MADE = "made by the playground";

function firstFile(extensions = null) {
  const file = listed.find((entry) => !entry.is_directory && !entry.is_symlink &&
      (!extensions || extensions.includes(entry.name.split(".").pop().toLowerCase())));
  return file ? picked + "/" + file.name : null;
}

function isListed(name) {
  return listed.some((entry) => entry.name === name);
}

function example(command) {
  const request = (value) => ({args: {request: JSON.stringify(value)}});
  const inFolder = (make) => picked ? make(picked) : {hint: "pick a folder first: the file commands work only inside it"};
  const readable = (make, extensions = null) => inFolder((folder) => {
    const file = firstFile(extensions);
    return file ? make(file) : {...make(folder + "/" + NOTE),
                                hint: "the folder holds no such file yet: write this one with fs:write_text_file first"};
  });
  const examples = {
    "atelier_detect": () => request({}),
    "atelier_install": () => request({id: "ffmpeg"}),
    "atelier_open": () => inFolder((folder) => request({path: folder})),
    "atelier_convert": () => readable((path) => request({sources: [path], output: path.replace(/\.[^./]*$/, "") + ".html", format: "html"}),
                                      contract.convert.source_extensions),
    "atelier_download": () => inFolder((folder) => request({url: location.origin + "/sample/hello.md", dir: folder})),
    "atelier_relay": () => request({kind: "detect", args: {ids: ["git", "pandoc"]}}),
    "dialog:open": () => ({args: {directory: true, title: "Pick a folder for the playground"}}),
    "fs:exists": () => inFolder((folder) => ({args: {path: folder}})),
    "fs:stat": () => inFolder((folder) => ({args: {path: folder}})),
    "fs:read_dir": () => inFolder((folder) => ({args: {path: folder}})),
    "fs:read_file": () => readable((path) => ({args: {path}})),
    "fs:read_text_file": () => readable((path) => ({args: {path}})),
    "fs:mkdir": () => inFolder((folder) => ({args: {path: folder + "/" + MADE, recursive: true}})),
    "fs:write_file": () => inFolder((folder) => ({args: {path: folder + "/playground-bytes.bin", data: [0, 1, 2, 255]}})),
    "fs:write_text_file": () => inFolder((folder) => ({args: {path: folder + "/" + NOTE, text: "written by the playground"}})),
    "fs:remove": () => inFolder((folder) => isListed(NOTE) ? {args: {path: folder + "/" + NOTE}}
        : isListed(MADE) ? {args: {path: folder + "/" + MADE, recursive: true}}
        : {args: {path: folder + "/" + NOTE}, hint: "nothing of the playground's to remove yet: write it with fs:write_text_file first"}),
    "core:path:resolve_directory": () => ({args: {directory: "home"}}),
    "core:path:resolve": () => ({args: {paths: ["/a", "b", "../c"]}}),
    "core:path:normalize": () => ({args: {path: "/a/./b/../c"}}),
    "core:path:join": () => ({args: {paths: [picked || home || "/", "hello.md"]}}),
    "core:path:dirname": () => ({args: {path: (picked || "/a") + "/hello.md"}}),
    "core:path:basename": () => ({args: {path: (picked || "/a") + "/hello.md", ext: ".md"}}),
    "core:path:extname": () => ({args: {path: "a.tar.gz"}}),
    "core:path:is_absolute": () => ({args: {path: picked || "a/b"}}),
  };
  return (examples[command] || (() => ({args: {}})))();
}

// Fills the arguments with the chosen command's example, and says what the command does.
function anyExample() {
  const command = $("any-command").value;
  const chosen = example(command);
  const declared = contract ? contract.commands.find((entry) => entry.name === command) : null;
  if (chosen.args) $("any-args").value = JSON.stringify(chosen.args);
  $("any-hint").textContent = [declared ? declared.doc : "", chosen.hint || ""].filter(Boolean).join(" ");
  $("any-hint").classList.toggle("failed", Boolean(chosen.hint));
}

function fill(select, values) {
  for (const value of values) {
    const option = document.createElement("option");
    option.value = option.textContent = value;
    select.append(option);
  }
}

async function start() {
  showShell();
  contract = await (await fetch("/ipc.json")).json();
  fill($("convert-format"), contract.convert.formats);
  $("convert-format").value = "docx";
  fill($("open-app"), contract.catalogue.tools.filter((tool) => tool.program).map((tool) => tool.id));
  fill($("any-command"), contract.commands.map((command) => command.name));
  $("download-url").value = location.origin + "/sample/hello.md";
  $("download-large").addEventListener("click", () => {
    $("download-url").value = location.origin + "/sample/larger.md";
    $("download-form").requestSubmit();
  });
  $("any-command").addEventListener("change", anyExample);
  anyExample();
  $("convert-format").addEventListener("change", () => {
    $("convert-output").value = $("convert-output").value.replace(/\.[^./]*$/, "") + "." + $("convert-format").value;
  });
  $("detect").addEventListener("click", action(detect));
  $("pick").addEventListener("click", action(pick));
  $("list").addEventListener("click", action(list));
  $("open-form").addEventListener("submit", action(open));
  $("convert-form").addEventListener("submit", action(convert));
  $("download-form").addEventListener("submit", action(download));
  $("relay-form").addEventListener("submit", action(relay));
  $("any-form").addEventListener("submit", action(any));
  $("clear").addEventListener("click", () => $("log").replaceChildren());
  if (ipc) {
    follow();
    home = await call("core:path:resolve_directory", {directory: "home"}).catch(() => null);
    await action(detect)();
  }
}

// ------------------------------------------------------------------ the self-test

// Resolves once `count` "ended" events of each kind have come: the events travel apart from
// the answers.
async function endedOf(kinds, count = 1) {
  const ended = () => kinds.every((kind) =>
    jobEvents.filter((event) => event.kind === kind && event.phase === "ended").length >= count);
  while (!ended()) await new Promise((resolve) => eventWaiters.push(resolve));
}

// Presses a button or submits a form as a person would, and waits for what it started.
async function press(id) {
  const control = $(id);
  if (control instanceof HTMLFormElement) control.requestSubmit();
  else control.click();
  await pending;
}

async function through(form, values) {
  for (const [id, value] of Object.entries(values)) $(id).value = value;
  await press(form);
}

// Where every cell of the tools table and the section after it are on the page.
function toolsLayout() {
  const boxes = Array.from($("tools").querySelectorAll("th, td"), (cell) => {
    const box = cell.getBoundingClientRect();
    return [box.left, box.top, box.width, box.height].map(Math.round);
  });
  boxes.push(Math.round($("folder-section").getBoundingClientRect().top));
  return JSON.stringify(boxes);
}

// The elements that scroll on their own (the page itself aside).
function ownScrollAreas() {
  return Array.from(document.body.querySelectorAll("*"), (element) => element).filter((element) => {
    const overflow = getComputedStyle(element).overflowY;
    return (overflow === "auto" || overflow === "scroll") &&
        element.scrollHeight > element.clientHeight;
  }).map((element) => element.id || element.tagName.toLowerCase());
}

// Chooses a command of "Any command" as a person would, and calls it with its example.
async function callExample(command) {
  $("any-command").value = command;
  $("any-command").dispatchEvent(new Event("change"));
  const hint = $("any-hint").classList.contains("failed") ? $("any-hint").textContent : "";
  await press("any-form");
  await press("list");
  return hint;
}

// Uses every control once, in an order that works on a fresh folder (the dialog waits for
// someone to pick), then every command through "Any command" with the example it comes with;
// answers the log.
async function selfTest() {
  const ready = started;
  await ready;
  await press("detect");
  await press("any-form");  // the example it comes with, before any pick
  await press("convert-form");  // nothing to convert yet
  const convertEmpty = $("convert-status").textContent;
  await press("pick");
  const folder = picked;
  await through("convert-form", {"convert-sources": folder + "/missing.md",
                                 "convert-output": folder + "/missing.docx"});
  await endedOf(["convert"]);
  const convertMissing = $("convert-status").textContent;
  const convertMissingFailed = $("convert-status").classList.contains("failed");
  await through("convert-form", {"convert-sources": "", "convert-output": ""});
  await press("download-form");
  await endedOf(["download"]);
  const smallDownload = $("download-progress-text").textContent;
  const convertFilled = [$("convert-sources").value, $("convert-output").value];
  await through("convert-form", {"convert-format": "docx"});
  await endedOf(["convert"], 2);
  const convertDone = $("convert-status").textContent;
  await through("open-form", {"open-path": folder + "/hello.docx", "open-app": ""});
  await through("open-form", {"open-path": folder, "open-app": "vscode"});
  const layoutBefore = toolsLayout();
  await press("install-ffmpeg");
  await press("install-gimp");
  await endedOf(["install"], 2);
  const layoutAfter = toolsLayout();
  const installFailed = Array.from($("tools").querySelectorAll(".status.failed"),
                                   (status) => status.closest("tr").dataset.id);
  await through("relay-form", {"relay-kind": "detect", "relay-args": '{"ids": ["git"]}'});
  await through("relay-form", {"relay-kind": "install", "relay-args": '{"id": "git"}'});
  // Every command's example as it comes (the dialog's aside: the pick above used it).
  const hints = {};
  for (const {name} of contract.commands) {
    if (name === "dialog:open") continue;
    const hint = await callExample(name);
    if (hint) hints[name] = hint;
  }
  await through("any-form", {"any-command": "fs:read_file", "any-args": JSON.stringify({path: folder + "/" + NOTE})});
  await through("any-form", {"any-command": "atelier_detect", "any-args": "{}"});
  await press("list");
  await endedOf(["download", "convert", "install"]);
  // The larger sample last: the bar's way to the end is what the picture shows.
  const resultBefore = $("download-result").textContent;
  const resultsSeen = [];
  const seeResult = new MutationObserver(() => resultsSeen.push($("download-result").textContent));
  seeResult.observe($("download-result"), {childList: true, characterData: true, subtree: true});
  const downloads = jobEvents.filter((event) => event.kind === "download" && event.phase === "ended").length;
  await press("download-large");
  await endedOf(["download"], downloads + 1);
  seeResult.disconnect();
  return {
    picked: folder,
    download: $("download-result").textContent,
    resultBefore,
    resultsSeen,
    convertEmpty,
    convertMissing,
    convertMissingFailed,
    convertFilled,
    convertDone,
    installFailed,
    hints,
    tools: Array.from($("tools").tBodies[0].rows, (row) => Array.from(row.cells, (cell) => cell.textContent)),
    installButtons: Array.from($("tools").querySelectorAll("button"), (button) => button.id),
    layoutBefore,
    layoutAfter,
    scrollAreas: ownScrollAreas(),
    pageScrolls: document.scrollingElement.scrollHeight > window.innerHeight,
    smallDownload,
    progressTexts,
    barWidths: Array.from(barWidths),
    listing: Array.from($("listing").tBodies[0].rows, (row) => row.cells[0].textContent),
    log: entries.map(({command, kind, outcome}) => ({command, kind, outcome})),
    events: jobEvents.map(({command, phase, ok}) => ({command, phase, ok})),
    progress: $("download-progress-text").textContent,
  };
}

// The page as a person sees it: every text on it, and the state behind the panels.
function shownState() {
  return {
    text: document.body.innerText,
    fields: Object.fromEntries(Array.from(document.querySelectorAll("input, textarea, select"),
                                          (field) => [field.id, field.type === "checkbox" ? field.checked : field.value])),
    shell: window.__ovShell || null,
    picked,
    tools: Array.from($("tools").tBodies[0].rows, (row) => Array.from(row.cells, (cell) => cell.textContent)),
    convert: $("convert-status").textContent,
    download: $("download-result").textContent,
    progress: $("download-progress-text").textContent,
    listing: Array.from($("listing").tBodies[0].rows, (row) => row.cells[0].textContent),
    log: entries.map(({command, kind, outcome}) => ({command, kind, outcome})),
  };
}

// The software centres' picture (scripts/make-screenshot): when the server asks for it, the page
// walks through a first use (the tools found, a folder picked, the sample downloaded and
// converted) and hands its state to the server, which then takes the picture.
async function tour() {
  const asked = await fetch("/tour").then((answer) => answer.ok, () => false);
  if (!asked) return;
  await press("pick");
  if (!picked) return;
  await press("download-form");
  await endedOf(["download"]);
  await press("convert-form");
  await endedOf(["convert"]);
  await press("list");
  // Two frames: the last changes are painted before the picture is taken.
  for (let frame = 0; frame < 2; ++frame) await new Promise((go) => requestAnimationFrame(go));
  await fetch("/tour", {method: "POST", headers: {"Content-Type": "application/json"},
                        body: JSON.stringify(shownState())});
}

// What the page shows once it has started (for the window tests, which run it in each of the
// start page's languages): the shell's state, the browser's language and the calls made.
async function status() {
  await started;
  await pending;
  return {
    state: $("shell-state").textContent,
    language: navigator.language,
    tools: $("tools").tBodies[0].rows.length,
    log: entries.map(({command, kind}) => ({command, kind})),
  };
}

const started = start();
started.then(() => ipc && tour());
window.playground = Object.freeze({selfTest, status});
