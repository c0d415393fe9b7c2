// A small helper for the site's pages: every command with typed arguments and answers, the
// atelier's success told from its failure, the events of long jobs, and what kind of error a
// refusal or failure is. Types: orvanel-client.d.ts. One file, no build step, no dependency:
// the contract's error texts are written into it below.

/** `window.__ovIpc` (or the stand-in's, when one is installed), or null outside the window. */
export function orvanelIpc() {
  return (typeof globalThis !== "undefined" && globalThis.__ovIpc) || null;
}

function ipc() {
  const found = orvanelIpc();
  if (!found) {
    throw new Error("not inside the Orvanel window");
  }
  return found;
}

// Rejects (rather than throws) outside the window, like every other failure of a call.
async function invoke(command, args, options) {
  return options === undefined ? ipc().invoke(command, args) : ipc().invoke(command, args, options);
}

/** Whether a parsed atelier answer is the failure object {error, ok: false}. */
export function isFailure(answer) {
  return (
    typeof answer === "object" && answer !== null && answer.ok === false &&
    typeof answer.error === "string"
  );
}

/**
 * Runs one atelier command. Resolves with {answer} on success or {error} with the job's error
 * words; rejects with an Error when the call itself was refused or the page is not in the window.
 */
export async function atelier(command, request) {
  const text = await invoke(command, {request: JSON.stringify(request)});
  const answer = JSON.parse(text);
  return isFailure(answer) ? {error: answer.error} : {answer: answer};
}

/**
 * Runs one followed atelier command (install, open, convert, download, relay) and follows its
 * own job: `onEvent` hears that job's events only, from started to ended, however many calls
 * share its subject. Resolves with the job's number beside the outcome once both the answer
 * and the job's first event came; `job` is null for a relay that started no followed job (a
 * detection, or a request refused as a whole).
 */
export async function follow(command, request, onEvent) {
  let job = null;
  let heard;
  const started = new Promise((resolve) => { heard = resolve; });
  const text = await invoke(command, {request: JSON.stringify(request)}, {
    onEvent: (event) => {
      if (job === null) {
        job = event.job;
        heard();
      }
      if (onEvent !== undefined) onEvent(event);
    },
  });
  const answer = JSON.parse(text);
  const startsAJob = command !== "atelier_relay" ||
    ((request.kind === "convert" || request.kind === "download") && answer.error !== "bad request");
  if (startsAJob) await started;
  return isFailure(answer) ? {job, error: answer.error} : {job, answer};
}

/** Calls `handler` with every event of the jobs this page starts with `command`. */
export function listen(command, handler) {
  return ipc().listen(command, handler);
}

/** The open dialog: a path, an array of paths (`multiple`), or null when the user cancelled. */
export function openDialog(options) {
  return invoke("dialog:open", options === undefined ? {} : options);
}

/** The file-system commands: only what the user picked with the open dialog. */
export const fs = Object.freeze({
  exists: (path) => invoke("fs:exists", {path}),
  stat: (path) => invoke("fs:stat", {path}),
  readDir: (path) => invoke("fs:read_dir", {path}),
  readFile: (path) => invoke("fs:read_file", {path}),
  readTextFile: (path) => invoke("fs:read_text_file", {path}),
  mkdir: (path, options) => invoke("fs:mkdir", {...options, path}),
  writeFile: (path, data, options) => invoke("fs:write_file", {...options, path, data}),
  writeTextFile: (path, text, options) =>
    invoke("fs:write_text_file", {...options, path, text}),
  remove: (path, options) => invoke("fs:remove", {...options, path}),
});

/** The path functions: text only, no scope. */
export const path = Object.freeze({
  resolveDirectory: (directory) => invoke("core:path:resolve_directory", {directory}),
  resolve: (...paths) => invoke("core:path:resolve", {paths}),
  normalize: (path) => invoke("core:path:normalize", {path}),
  join: (...paths) => invoke("core:path:join", {paths}),
  dirname: (path) => invoke("core:path:dirname", {path}),
  basename: (path, ext) =>
    invoke("core:path:basename", ext === undefined ? {path} : {path, ext}),
  extname: (path) => invoke("core:path:extname", {path}),
  isAbsolute: (path) => invoke("core:path:is_absolute", {path}),
});

// Each documented text (the kind, the text, where it comes from), in the order they are matched.
// contract:error-kinds
// Generated from contract/ipc.json by contract/generate.py --write; do not edit by hand.
const errorKinds = [
  ["body cap", "the call's arguments are larger than {size}; send file contents with the commands that carry bytes", "refusal"],
  ["data", "the argument \"data\" must be a Uint8Array, an ArrayBuffer or an array of bytes", "refusal"],
  ["bytes", "the argument \"data\" must hold bytes, integers from 0 to 255 (item {index} is {what})", "refusal"],
  ["the office profile folder {folder} is not a private folder of this user", "the office profile folder {folder} is not a private folder of this user", "atelier"],
  ["the office profile lock {file} is not a private file of this user", "the office profile lock {file} is not a private file of this user", "atelier"],
  ["caller", "the call does not come from the page shown in the window", "refusal"],
  ["request", "the command \"{command}\" needs the argument \"request\" as a string", "refusal"],
  ["nesting", "bad request: the arguments nest deeper than {depth} levels", "refusal"],
  ["event asks", "more than {count} calls wait for the events of this page", "refusal"],
  ["window", "the call does not come from the program's window", "refusal"],
  ["name length", "the command's name is longer than any command's", "refusal"],
  ["permission", "the command \"{command}\" is not allowed for this page", "refusal"],
  ["list argument", "the argument \"{name}\" must be an array of strings", "refusal"],
  ["handler", "the argument \"handler\" must be a function", "refusal"],
  ["folder unset", "the folder \"{name}\" is not set on this computer", "refusal"],
  ["request or response body error for url ({url})", "request or response body error for url ({url})", "atelier"],
  ["on event", "the option \"onEvent\" must be a function", "refusal"],
  ["error decoding response body for url ({url})", "error decoding response body for url ({url})", "atelier"],
  ["unreached", "the call did not reach the program ({reason})", "refusal"],
  ["text", "the argument \"text\" must be a string", "refusal"],
  ["path", "the argument \"path\" must be a string", "refusal"],
  ["arguments", "the arguments must be a JSON object", "refusal"],
  ["error following redirect for url ({url})", "error following redirect for url ({url})", "atelier"],
  ["installer missing on this computer", "installer missing on this computer", "atelier"],
  ["text argument", "the argument \"{name}\" must be a string", "refusal"],
  ["error sending request for url ({url})", "error sending request for url ({url})", "atelier"],
  ["outside the folders you opened", "outside the folders you opened", "both"],
  ["folder unknown", "no standard folder is named \"{name}\"", "refusal"],
  ["unread", "the call could not be read: {reason}", "refusal"],
  ["no answer", "the command gave no answer", "refusal"],
  ["no install for this system", "no install for this system", "atelier"],
  ["confirm on the computer", "confirm on the computer", "atelier"],
  ["could not name the file", "could not name the file", "atelier"],
  ["event name", "no events are named \"{name}\"", "refusal"],
  ["option", "the option \"{name}\" must be {what}", "refusal"],
  ["source not convertible", "source not convertible", "atelier"],
  ["reference does not fit", "reference does not fit", "atelier"],
  ["command failed", "the command failed: {reason}", "refusal"],
  ["libreoffice missing", "libreoffice missing", "atelier"],
  ["only http and https", "only http and https", "atelier"],
  ["unknown", "unknown command \"{command}\"", "refusal"],
  ["command failed bare", "the command failed", "refusal"],
  ["format not allowed", "format not allowed", "atelier"],
  ["call failed", "the call failed: {reason}", "refusal"],
  ["program not found", "program not found", "atelier"],
  ["no output written", "no output written", "atelier"],
  ["no program named", "no program named", "atelier"],
  ["not an installer", "not an installer", "atelier"],
  ["no such folder", "no such folder", "atelier"],
  ["pandoc missing", "pandoc missing", "atelier"],
  ["output exists", "output exists", "atelier"],
  ["builder error", "builder error", "atelier"],
  ["no such file", "no such file", "atelier"],
  ["unknown job", "unknown job", "atelier"],
  ["bad request", "bad request", "atelier"],
  ["bad address", "bad address", "atelier"],
  ["job failed", "job failed", "atelier"],
  ["too large", "too large", "atelier"],
  ["timeout", "timeout", "atelier"],
  ["http {status}", "http {status}", "atelier"],
  ["fs system", "{path}: {reason}", "refusal"],
];
// contract:end

// Each documented text as a pattern: its literal pieces in order, anything where `{...}` stands.
const kindPatterns = errorKinds.map(([kind, text, where]) => {
  const pieces = text.split(/\{[^}]*\}/).map((piece) => piece.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  return {kind, where, pattern: new RegExp("^" + pieces.join("[\\s\\S]*") + "$")};
});

/**
 * What kind of error `error` is: a refusal (the Error invoke rejected with) or an atelier
 * failure (the answer {error, ok: false}); a bare text is looked up among both. The texts stay
 * as the program wrote them; "other" for a tool's output, a system message, or a text no table
 * of docs/ipc.md lists.
 */
export function errorKind(error) {
  const failure = error !== null && typeof error === "object" && typeof error.error === "string";
  const refused = error instanceof Error;
  const text = refused ? error.message : failure ? error.error : String(error);
  for (const {kind, where, pattern} of kindPatterns) {
    if ((failure && where === "refusal") || (refused && where === "atelier")) continue;
    if (pattern.test(text)) return kind;
  }
  return "other";
}
