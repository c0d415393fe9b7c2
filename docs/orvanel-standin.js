// A stand-in for the Orvanel window, for developing and testing a page in an ordinary browser
// tab or in node: `window.__ovIpc` and `window.__ovShell` that answer every command with the
// documented shapes, refusals and error words, over an in-memory folder and fake tools. Nothing
// on the computer is read, written or started. Types: orvanel-standin.d.ts; docs/ipc.md has
// the rules it follows. Its texts come from orvanel-contract.js, generated from the contract,
// and the checks a call passes in the page before it is sent are the window's own
// (orvanel-checks.js, which the window's page script is built from).
import {callChecks} from "./orvanel-checks.js";
import {contract} from "./orvanel-contract.js";

const utf8 = new TextEncoder();
const fromUtf8 = new TextDecoder();
const FOLLOWED = contract.followed;
const checks = callChecks({
  carrying: contract.commands.filter((command) => command.body !== "none").map((command) => command.name),
  carryingText: contract.commands.filter((command) => command.body === "text").map((command) => command.name),
  followed: FOLLOWED,
});
const RELAYABLE = ["detect", "convert", "download"];
const KIND_OF = {
  atelier_detect: "detect", atelier_install: "install", atelier_open: "open",
  atelier_convert: "convert", atelier_download: "download", atelier_relay: "relay",
};
const MEDIA_EXTENSIONS = {
  "application/pdf": "pdf", "image/png": "png", "image/jpeg": "jpg", "image/gif": "gif",
  "image/svg+xml": "svg", "text/plain": "txt", "text/html": "html", "text/markdown": "md",
  "application/json": "json", "application/zip": "zip",
  "application/vnd.openxmlformats-officedocument.wordprocessingml.document": "docx",
  "application/vnd.oasis.opendocument.text": "odt",
};

/** A documented refusal's text, its `{...}` parts filled in. */
function refusal(id, values = {}) {
  let text = contract.refusals[id];
  for (const [name, value] of Object.entries(values)) text = text.replace("{" + name + "}", value);
  return new Error(text);
}

/** Compact JSON with every object's keys in ascending order, as the atelier writes it. */
function orderedJson(value) {
  if (Array.isArray(value)) return "[" + value.map(orderedJson).join(",") + "]";
  if (value !== null && typeof value === "object") {
    return "{" + Object.keys(value).sort().map((key) => JSON.stringify(key) + ":" + orderedJson(value[key])).join(",") + "}";
  }
  return JSON.stringify(value);
}

function failure(words) {
  return {error: words, ok: false};
}

function parseOrNull(text) {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

function stringMember(object, key) {
  return object !== null && typeof object === "object" && !Array.isArray(object) &&
         typeof object[key] === "string" ? object[key] : undefined;
}

// ------------------------------------------------------------------------- path text

export function normalizePath(path) {
  const absolute = path.startsWith("/");
  const names = [];
  for (const part of path.split("/")) {
    if (part === "" || part === ".") continue;
    if (part !== "..") names.push(part);
    else if (names.length > 0 && names[names.length - 1] !== "..") names.pop();
    else if (!absolute) names.push(part);
  }
  const result = (absolute ? "/" : "") + names.join("/");
  return result === "" ? "." : result;
}

function withoutTrailingSlashes(path) {
  while (path.length > 1 && path.endsWith("/")) path = path.slice(0, -1);
  return path;
}

function dirnameOf(path) {
  path = withoutTrailingSlashes(path);
  const slash = path.lastIndexOf("/");
  if (slash < 0) return ".";
  const folder = withoutTrailingSlashes(path.slice(0, slash));
  return folder === "" || folder === "/" ? "/" : folder;
}

function basenameOf(path, suffix = "") {
  path = withoutTrailingSlashes(path);
  if (path === "/") return "";
  let name = path.slice(path.lastIndexOf("/") + 1);
  if (suffix && name.length > suffix.length && name.endsWith(suffix)) name = name.slice(0, -suffix.length);
  return name;
}

function extnameOf(path) {
  const name = basenameOf(path);
  const dot = name.lastIndexOf(".");
  return dot <= 0 ? "" : name.slice(dot + 1);
}

// ------------------------------------------------------------------------- file naming

function foldName(text) {
  const folded = text.toLowerCase().replace(/ß/g, "ss").replace(/œ/g, "oe").replace(/æ/g, "ae")
    .normalize("NFD").replace(/[\u0300-\u036f]/g, "");
  return folded.replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "");
}

function percentDecoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The stored name of a download: the hint or the address's last segment, made safe. */
function downloadName(hint, url, type) {
  let raw = hint !== undefined && hint.trim() !== "" ? hint
          : percentDecoded(url.pathname.slice(url.pathname.lastIndexOf("/") + 1));
  let extension = "";
  const match = /\.([A-Za-z0-9]{1,5})$/.exec(raw);
  if (match) {
    extension = match[1].toLowerCase();
    raw = raw.slice(0, -match[0].length);
  }
  const stem = (foldName(raw) || "fichier").slice(0, 120);
  if (!extension) extension = MEDIA_EXTENSIONS[type] || "";
  return {stem, extension};
}

// ------------------------------------------------------------------------- the stand-in

/**
 * Makes a stand-in without installing it: `ipc` and `shell` are what the window would give the
 * page. Options: orvanel-standin.d.ts.
 */
export function createStandIn(options = {}) {
  const origin = options.origin ?? "http://localhost:5173";
  const home = options.home ?? "/home/user";
  const cwd = options.cwd ?? home;
  const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const now = () => Date.now();

  // The in-memory folder: absolute normalised path -> {folder: true} or {bytes, modified}.
  const entries = new Map([["/", {folder: true, modified: now()}]]);
  const picks = [];
  const tools = new Map();
  const calls = [];
  const running = new Set();

  function makeFolders(path) {
    const names = path.split("/").filter(Boolean);
    let at = "";
    for (const name of names) {
      at += "/" + name;
      if (!entries.has(at)) entries.set(at, {folder: true, modified: now()});
    }
  }

  function putFile(path, content) {
    path = normalizePath(path);
    makeFolders(dirnameOf(path));
    const bytes = typeof content === "string" ? utf8.encode(content) : new Uint8Array(content);
    entries.set(path, {bytes, modified: now()});
  }

  function canonical(path) {
    return normalizePath(path.startsWith("/") ? path : cwd + "/" + path);
  }

  function allowed(path) {
    return picks.some((pick) =>
      path === pick.path ||
      (pick.kind === "recursive" && path.startsWith(pick.path === "/" ? "/" : pick.path + "/")) ||
      (pick.kind === "children" && dirnameOf(path) === pick.path));
  }

  function addPick(path, kind) {
    path = canonical(path);
    if (!picks.some((pick) => pick.path === path && pick.kind === kind)) picks.push({path, kind});
  }

  function isFolder(path) {
    const entry = entries.get(path);
    return entry !== undefined && entry.folder === true;
  }

  function childrenOf(path) {
    const prefix = path === "/" ? "/" : path + "/";
    const names = [];
    for (const key of entries.keys()) {
      if (key !== path && key.startsWith(prefix) && !key.slice(prefix.length).includes("/")) {
        names.push(key.slice(prefix.length));
      }
    }
    return names.sort();
  }

  for (const [path, content] of Object.entries(options.files ?? {})) putFile(path, content);
  for (const path of options.folders ?? []) makeFolders(canonical(path));
  makeFolders(home);
  for (const pick of options.picks ?? []) {
    const path = typeof pick === "string" ? pick : pick.path;
    const kind = typeof pick === "string" ? "recursive" : pick.kind ?? "recursive";
    if (kind !== "file") makeFolders(canonical(path));
    addPick(path, kind);
  }
  const installed = options.tools ?? {pandoc: {version: "pandoc 3.1.3"}, git: {version: "git version 2.39.5"}};
  for (const [id, tool] of Object.entries(installed)) setTool(id, tool);

  function setTool(id, tool) {
    if (tool === null || tool === false) {
      tools.delete(id);
      return;
    }
    const known = contract.catalogue.find((entry) => entry.id === id);
    if (!known || known.program === null) throw new Error(`no tool with a program on Linux is named "${id}"`);
    tools.set(id, {path: tool?.path ?? "/usr/bin/" + known.program,
                   version: tool?.version === undefined ? null : tool.version});
  }

  function slowness(kind) {
    const slow = options.slow;
    return typeof slow === "number" ? slow : (slow && slow[kind]) || 0;
  }

  function forcedFailure(kind, request) {
    const fail = options.fail && options.fail[kind];
    return typeof fail === "function" ? fail(request) : fail;
  }

  // ----------------------------------------------------------------------- events

  const listeners = Object.create(null);
  const callHandlers = Object.create(null);
  let lastCall = 0;
  const waiting = [];
  let nextJob = 1;
  let telling = false;

  function anyListener() {
    return FOLLOWED.some((name) => listeners[name] && listeners[name].length > 0) ||
           Object.keys(callHandlers).length > 0;
  }

  // Like the window: events wait for the page (at most waiting_events of them) while nobody
  // listens; once somebody does, every waiting event goes to its command's handlers, and the
  // events of a command nobody listens to are dropped.
  function tellLater() {
    if (telling) return;
    telling = true;
    setTimeout(() => {
      telling = false;
      if (!anyListener()) return;
      for (const event of waiting.splice(0)) {
        const own = event.call !== undefined ? callHandlers[event.call] : undefined;
        if (own !== undefined && event.phase === "ended") delete callHandlers[event.call];
        for (const handler of [...(own ? [own] : []), ...(listeners[event.command] || [])]) {
          try {
            handler(event);
          } catch (error) {
            setTimeout(() => { throw error; });
          }
        }
      }
    });
  }

  // A job's newest byte count replaces the one still waiting, as in the window.
  function emit(event) {
    const same = event.phase !== "progress" ? -1
      : waiting.findIndex((w) => w.phase === "progress" && w.job === event.job);
    if (same >= 0) waiting[same] = event;
    else waiting.push(event);
    while (waiting.length > contract.limits.waiting_events) waiting.shift();
    tellLater();
  }

  function follower(command, kind, subject, call) {
    const job = nextJob++;
    const base = call === undefined ? {command, job, kind, subject} : {call, command, job, kind, subject};
    return {
      job,
      started: () => emit({...base, phase: "started"}),
      progress: (received, total) => emit({...base, phase: "progress", received, total}),
      ended: (ok) => emit({...base, phase: "ended", ok}),
    };
  }

  function listen(name, handler) {
    name = String(name);
    checks.checkListening(name, handler);
    const list = listeners[name] || (listeners[name] = []);
    const entry = (event) => handler(event);
    list.push(entry);
    tellLater();
    return function unlisten() {
      const index = list.indexOf(entry);
      if (index >= 0) list.splice(index, 1);
    };
  }

  // ----------------------------------------------------------------------- atelier jobs

  function detect(request) {
    const parsed = parseOrNull(request);
    const ids = parsed !== null && typeof parsed === "object" && Array.isArray(parsed.ids)
      ? parsed.ids.filter((id) => typeof id === "string") : null;
    const reports = [];
    for (const tool of contract.catalogue) {
      if (tool.program === null || (ids !== null && !ids.includes(tool.id))) continue;
      const found = tools.get(tool.id);
      reports.push(found ? {found: true, id: tool.id, path: found.path, version: found.version}
                         : {found: false, id: tool.id});
    }
    return {tools: reports};
  }

  async function install(request) {
    const id = stringMember(parseOrNull(request), "id");
    if (id === undefined) return failure("no program named");
    const tool = contract.catalogue.find((entry) => entry.id === id);
    if (!tool || !tool.install) return failure("no install for this system");
    if (options.installer === false) return failure("installer missing on this computer");
    const started = now();
    await wait(slowness("install"));
    const forced = forcedFailure("install", request);
    if (forced) return failure(forced);
    const outcome = (options.installs && options.installs[id]) || {code: 0, output: ""};
    if (outcome.code === 0) setTool(id, {});
    return {code: outcome.code, duration_ms: now() - started, ok: outcome.code === 0, output: outcome.output ?? ""};
  }

  // The answer, and whether the desktop's opener found an application (the ended event's ok).
  function open(request) {
    const parsed = parseOrNull(request);
    const text = stringMember(parsed, "path");
    if (text === undefined || !entries.has(canonical(text))) return [failure("no such file"), false];
    const path = canonical(text);
    if (!allowed(path)) return [failure("outside the folders you opened"), false];
    const app = stringMember(parsed, "app");
    if (app !== undefined && !tools.has(app)) return [failure("program not found"), false];
    const forced = forcedFailure("open", request);
    if (forced) return [failure(forced), false];
    const opens = app !== undefined || options.opener === undefined || options.opener(path) !== false;
    return [{ok: true}, opens];
  }

  async function convert(request) {
    const parsed = parseOrNull(request);
    let sources = parsed !== null && typeof parsed === "object" && Array.isArray(parsed.sources)
      ? parsed.sources.filter((source) => typeof source === "string") : null;
    if (sources === null) {
      const single = stringMember(parsed, "source");
      sources = single === undefined ? [] : [single];
    }
    const outputText = stringMember(parsed, "output");
    const referenceText = stringMember(parsed, "reference");
    const format = stringMember(parsed, "format");
    if (sources.length === 0 || sources.length > contract.limits.sources || outputText === undefined) {
      return failure("no such file");
    }
    const resolved = sources.map(canonical);
    if (resolved.some((path) => !entries.has(path) || isFolder(path))) return failure("no such file");
    const output = canonical(outputText);
    const reference = referenceText === undefined ? undefined : canonical(referenceText);
    if (reference !== undefined && !entries.has(reference)) return failure("no such file");
    if (![...resolved, output, ...(reference ? [reference] : [])].every(allowed)) {
      return failure("outside the folders you opened");
    }
    if (format === undefined || !contract.formats.includes(format)) return failure("format not allowed");
    if (extnameOf(output).toLowerCase() !== format) return failure("format not allowed");
    if (resolved.some((path) => !contract.source_extensions.includes(extnameOf(path).toLowerCase()))) {
      return failure("source not convertible");
    }
    const referenceExtension = reference === undefined ? "" : extnameOf(reference).toLowerCase();
    const between = format === "pdf" ? output.slice(0, -3) + (referenceExtension === "docx" ? "docx" : "odt") : null;
    if (entries.has(output) || (between !== null && entries.has(between))) return failure("output exists");
    if (reference !== undefined &&
        (format === "html" || format === "epub" || !contract.reference_extensions.includes(referenceExtension) ||
         (format !== "pdf" && referenceExtension !== format))) {
      return failure("reference does not fit");
    }
    if (!tools.has("pandoc")) return failure("pandoc missing");
    if (format === "pdf" && !tools.has("libreoffice")) return failure("libreoffice missing");
    await wait(slowness("convert"));
    const forced = forcedFailure("convert", request);
    if (forced) return failure(forced);
    putFile(output, `${format} converted by the Orvanel stand-in from ${resolved.join(", ")}\n`);
    return {ok: true};
  }

  function fetched(url) {
    const remote = typeof options.downloads === "function" ? options.downloads(url)
                 : options.downloads && options.downloads[url];
    const found = remote ?? {body: `downloaded by the Orvanel stand-in from ${url}\n`, type: "text/plain"};
    const body = typeof found.body === "string" ? utf8.encode(found.body) : new Uint8Array(found.body ?? []);
    return {status: found.status ?? 200, type: (found.type ?? "").split(";")[0].trim().toLowerCase(), body};
  }

  async function download(request, tell) {
    const parsed = parseOrNull(request);
    const dirText = stringMember(parsed, "dir");
    const dir = dirText === undefined ? undefined : canonical(dirText);
    if (dir === undefined || !isFolder(dir)) return failure("no such folder");
    if (!allowed(dir)) return failure("outside the folders you opened");
    const urlText = stringMember(parsed, "url");
    let url;
    try {
      url = new URL(urlText);
    } catch {
      return failure("bad address");
    }
    if (url.protocol !== "http:" && url.protocol !== "https:") return failure("only http and https");
    const forced = forcedFailure("download", request);
    if (forced) return failure(forced);
    const reply = fetched(urlText);
    if (reply.status < 200 || reply.status > 299) return failure("http " + reply.status);
    if (reply.body.length > contract.limits.download_bytes) return failure("too large");
    const pieces = 4;
    for (let piece = 1; piece <= pieces; piece++) {
      await wait(slowness("download") / pieces);
      tell(Math.round(reply.body.length * piece / pieces), reply.body.length);
    }
    const {stem, extension} = downloadName(stringMember(parsed, "name"), url, reply.type);
    let name = stem + (extension ? "." + extension : "");
    for (let n = 2; entries.has(dir + "/" + name); n++) name = `${stem}-${n}` + (extension ? "." + extension : "");
    putFile(dir + "/" + name, reply.body);
    return {name, ok: true, size: reply.body.length, type: reply.type};
  }

  function subjectOf(kind, request) {
    const key = {install: "id", open: "path", convert: "output"}[kind] ?? "url";
    return stringMember(parseOrNull(request), key) ?? "";
  }

  // One job of `kind`; a followed command's jobs tell started, progress, ended.
  async function runJob(command, kind, request, relayed, call) {
    if (relayed && !RELAYABLE.includes(kind)) return failure("confirm on the computer");
    if (kind === "detect") return detect(request);
    if (!["install", "open", "convert", "download"].includes(kind)) return failure("unknown job");
    const follow = follower(command, kind, subjectOf(kind, request), call);
    follow.started();
    if (kind === "open") {
      const [answer, opened] = open(request);
      follow.ended(opened);
      return answer;
    }
    let answer;
    try {
      answer = kind === "install" ? await install(request)
             : kind === "convert" ? await convert(request)
             : await download(request, follow.progress);
    } catch {
      answer = failure("job failed");
    }
    follow.ended(answer.ok === true);
    return answer;
  }

  async function relay(request, call) {
    const parsed = parseOrNull(request);
    const kind = stringMember(parsed, "kind");
    if (kind === undefined) return failure("bad request");
    const args = Object.prototype.hasOwnProperty.call(parsed, "args") ? parsed.args : null;
    return runJob("atelier_relay", kind, JSON.stringify(args), true, call);
  }

  async function atelier(command, args) {
    if (typeof args.request !== "string") throw refusal("request", {command});
    const kind = KIND_OF[command];
    const call = Number.isSafeInteger(args.call) && args.call > 0 ? args.call : undefined;
    const answer = kind === "relay" ? await relay(args.request, call)
                 : await runJob(command, kind, args.request, false, call);
    return orderedJson(answer);
  }

  // ----------------------------------------------------------------------- the open dialog

  const OPTION_TYPES = {directory: "boolean", multiple: "boolean", recursive: "boolean",
                        title: "string", default_path: "string"};

  async function openDialog(args) {
    for (const [name, type] of Object.entries(OPTION_TYPES)) {
      if (args[name] !== undefined && args[name] !== null && typeof args[name] !== type) {
        throw refusal("option", {name, what: type === "boolean" ? "true or false" : "a string"});
      }
    }
    const filters = args.filters;
    if (filters !== undefined && filters !== null &&
        (!Array.isArray(filters) || !filters.every((filter) =>
          filter !== null && typeof filter === "object" && typeof filter.name === "string" &&
          Array.isArray(filter.extensions) && filter.extensions.every((e) => typeof e === "string")))) {
      throw refusal("option", {name: "filters", what: "an array of {name, extensions} objects"});
    }
    const choose = options.dialog ?? ((asked) => asked.directory ? asked.default_path ?? home : null);
    let chosen = await choose({...args});
    if (chosen === null || chosen === undefined || (Array.isArray(chosen) && chosen.length === 0)) return null;
    const paths = (Array.isArray(chosen) ? chosen : [chosen]).map(canonical);
    const kind = args.directory ? (args.recursive ? "recursive" : "children") : "file";
    for (const path of paths) {
      if (args.directory) makeFolders(path);
      addPick(path, kind);
    }
    return args.multiple ? paths : paths[0];
  }

  // ----------------------------------------------------------------------- fs commands

  function scopedPath(args) {
    if (typeof args.path !== "string") throw refusal("path");
    const path = canonical(args.path);
    if (!allowed(path)) throw refusal("scope");
    return path;
  }

  function systemError(args, reason) {
    return new Error(args.path + ": " + reason);
  }

  function fileOf(args, path) {
    const entry = entries.get(path);
    if (entry === undefined) throw systemError(args, "No such file or directory");
    if (entry.folder) throw systemError(args, "not a regular file");
    return entry;
  }

  function writeBytes(args, path, bytes) {
    if (!isFolder(dirnameOf(path))) throw systemError(args, "No such file or directory");
    const old = entries.get(path);
    if (old && old.folder) throw systemError(args, "not a regular file");
    const start = args.append === true && old ? old.bytes : new Uint8Array(0);
    const joined = new Uint8Array(start.length + bytes.length);
    joined.set(start);
    joined.set(bytes, start.length);
    entries.set(path, {bytes: joined, modified: now()});
    return null;
  }

  const fsCommands = {
    "fs:exists": (args) => entries.has(scopedPath(args)),
    "fs:stat": (args) => {
      const path = scopedPath(args);
      const entry = entries.get(path);
      if (entry === undefined) throw systemError(args, "No such file or directory");
      return {accessed_ms: entry.modified, is_directory: !!entry.folder, is_file: !entry.folder,
              modified_ms: entry.modified, readonly: false, size: entry.folder ? 4096 : entry.bytes.length};
    },
    "fs:read_dir": (args) => {
      const path = scopedPath(args);
      if (!entries.has(path)) throw systemError(args, "No such file or directory");
      if (!isFolder(path)) throw systemError(args, "Not a directory");
      const names = childrenOf(path);
      if (!names.every((name) => allowed(normalizePath(path + "/" + name)))) throw refusal("scope");
      return names.map((name) => {
        const folder = isFolder(normalizePath(path + "/" + name));
        return {is_directory: folder, is_file: !folder, is_symlink: false, name};
      });
    },
    "fs:read_file": (args) => new Uint8Array(fileOf(args, scopedPath(args)).bytes),
    "fs:read_text_file": (args) => fromUtf8.decode(fileOf(args, scopedPath(args)).bytes),
    "fs:mkdir": (args) => {
      const path = scopedPath(args);
      if (args.recursive === true) {
        if (entries.has(path) && !isFolder(path)) throw systemError(args, "File exists");
        makeFolders(path);
        return null;
      }
      if (entries.has(path)) throw systemError(args, "File exists");
      if (!isFolder(dirnameOf(path))) throw systemError(args, "No such file or directory");
      entries.set(path, {folder: true, modified: now()});
      return null;
    },
    "fs:write_file": (args, contents) => writeBytes(args, scopedPath(args), contents),
    "fs:write_text_file": (args, contents) => writeBytes(args, scopedPath(args), contents),
    "fs:remove": (args) => {
      const path = scopedPath(args);
      if (!entries.has(path)) throw systemError(args, "No such file or directory");
      const below = childrenOf(path);
      if (below.length > 0 && args.recursive !== true) throw systemError(args, "Directory not empty");
      const prefix = path + "/";
      if (![...entries.keys()].filter((key) => key.startsWith(prefix)).every(allowed)) throw refusal("scope");
      for (const key of [...entries.keys()]) {
        if (key === path || key.startsWith(prefix)) entries.delete(key);
      }
      return null;
    },
  };

  // ----------------------------------------------------------------------- path functions

  const standardFolders = {
    home, desktop: home + "/Desktop", document: home + "/Documents", download: home + "/Downloads",
    audio: home + "/Music", picture: home + "/Pictures", video: home + "/Videos",
    public: home + "/Public", template: home + "/Templates", config: home + "/.config",
    data: home + "/.local/share", local_data: home + "/.local/share", cache: home + "/.cache",
    runtime: "/run/user/1000", temp: "/tmp",
    app_config: home + "/.config/com.orvanel.app", app_data: home + "/.local/share/com.orvanel.app",
    app_local_data: home + "/.local/share/com.orvanel.app", app_cache: home + "/.cache/com.orvanel.app",
    app_log: home + "/.local/share/com.orvanel.app/logs",
    ...(options.standardFolders ?? {}),
  };

  function text(args, name) {
    if (typeof args[name] !== "string") throw refusal("text argument", {name});
    return args[name];
  }

  function texts(args) {
    if (!Array.isArray(args.paths) || !args.paths.every((part) => typeof part === "string")) {
      throw refusal("list argument", {name: "paths"});
    }
    return args.paths;
  }

  const pathCommands = {
    "core:path:resolve_directory": (args) => {
      const name = text(args, "directory");
      if (!contract.standard_folders.includes(name)) throw refusal("folder unknown", {name});
      const folder = standardFolders[name];
      if (folder === null || folder === undefined || folder === "") throw refusal("folder unset", {name});
      return folder;
    },
    "core:path:resolve": (args) =>
      normalizePath(texts(args).reduce((path, part) => part.startsWith("/") ? part : path + "/" + part, cwd)),
    "core:path:normalize": (args) => normalizePath(text(args, "path")),
    "core:path:join": (args) => normalizePath(texts(args).filter((part) => part !== "").join("/")),
    "core:path:dirname": (args) => dirnameOf(text(args, "path")),
    "core:path:basename": (args) => basenameOf(text(args, "path"), typeof args.ext === "string" ? args.ext : ""),
    "core:path:extname": (args) => extnameOf(text(args, "path")),
    "core:path:is_absolute": (args) => text(args, "path").startsWith("/"),
  };

  // ----------------------------------------------------------------------- invoke

  const granted = new Set(contract.commands.map((command) => command.name));

  // `contents`: the file contents of a command that carries them, already checked.
  async function call(command, args, contents) {
    if (!granted.has(command)) throw refusal("permission", {command});
    if (typeof args !== "object" || Array.isArray(args)) throw refusal("arguments");
    if (command in KIND_OF) return atelier(command, args);
    if (command === "dialog:open") return openDialog(args);
    const run = fsCommands[command] || pathCommands[command];
    if (!run) throw refusal("unknown", {command});
    return run(args, contents);
  }

  function invoke(command, args, invokeOptions) {
    command = String(command);
    args = args === undefined || args === null ? {} : args;
    const onEvent = invokeOptions !== undefined && invokeOptions !== null ? invokeOptions.onEvent : undefined;
    if (onEvent !== undefined) {
      try {
        checks.checkFollowing(command, args, onEvent);
      } catch (error) {
        return Promise.reject(error);
      }
      const call = ++lastCall;
      args = {...args, call};
      callHandlers[call] = onEvent;
      const answer = invoke(command, args);
      answer.catch(() => delete callHandlers[call]);
      return answer;
    }
    calls.push({command, args});
    const done = (async () => {
      // Checked and copied before anything else, as the window's page script does: a refused
      // call sends nothing, and the page may change its array once the call is made.
      const contents = checks.contentsOf(command, args);
      await null;  // answers come later, as over the transport
      return call(command, args, contents);
    })();
    running.add(done);
    const forget = () => running.delete(done);
    done.then(forget, forget);
    return done;
  }

  const ipc = Object.freeze({invoke, listen});
  const shell = Object.freeze({
    atelier: true, download: true, origin, platform: "desktop", relay: true,
    start: origin + "/chat", version: contract.version,
  });

  return {
    ipc,
    shell,
    /** Every call the page made, in order: {command, args}. */
    calls,
    /** The text of a file of the in-memory folder, or undefined. */
    readText(path) {
      const entry = entries.get(canonical(path));
      return entry && !entry.folder ? fromUtf8.decode(entry.bytes) : undefined;
    },
    /** Puts a file into the in-memory folder (its folders are made). */
    writeFile: putFile,
    /** Whether the in-memory folder holds `path`. */
    exists: (path) => entries.has(canonical(path)),
    /** Lets `path` in as a pick of the open dialog would. */
    pick(path, kind = "recursive") {
      if (kind !== "file") makeFolders(canonical(path));
      addPick(path, kind);
    },
    /** The picks so far: {path, kind}. */
    picks: () => picks.map((pick) => ({...pick})),
    /** Installs a fake tool ({path?, version?}) or takes it away (null). */
    setTool,
    /** Resolves once every call made so far has answered and its events were told. */
    async settle() {
      while (running.size > 0) await Promise.allSettled([...running]);
      await wait(0);
    },
  };
}

/**
 * Makes a stand-in and defines `__ovIpc` and `__ovShell` on `target` (the page's window, or
 * globalThis in node). The window's own objects win: inside the window nothing is replaced.
 */
export function installStandIn(options = {}, target = globalThis) {
  const standIn = createStandIn(options);
  if (target.__ovIpc && !Object.getOwnPropertyDescriptor(target, "__ovIpc")?.configurable) {
    return null;
  }
  for (const [name, value] of [["__ovIpc", standIn.ipc], ["__ovShell", standIn.shell]]) {
    Object.defineProperty(target, name, {value, writable: false, configurable: true, enumerable: false});
  }
  standIn.uninstall = () => {
    delete target.__ovIpc;
    delete target.__ovShell;
  };
  return standIn;
}
