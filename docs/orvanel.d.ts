// Generated from contract/ipc.json by contract/generate.py --write; do not edit by hand.
// Declarations for calling Orvanel from the site: window.__ovIpc and window.__ovShell.
// Both globals exist only in the top-level pages of the Orvanel window: guard for them.
// docs/ipc.md describes every command, its rules and its refusals.

/** `window.__ovShell`: tells a page that it runs inside the Orvanel window. Frozen. */
export interface OrvanelShell {
  /** The atelier commands exist: always true inside the window. */
  readonly atelier: true;
  /** `atelier_download` exists: always true inside the window. */
  readonly download: true;
  /** The site's origin the program was built for, without a trailing "/" ("https://orvanel.app"). */
  readonly origin: string;
  /** Always "desktop": the page runs in the desktop window, not in a browser tab. */
  readonly platform: "desktop";
  /** `atelier_relay` exists: always true inside the window. */
  readonly relay: true;
  /** The site's entry page (the origin joined with "/chat"), where the start page hands over. */
  readonly start: string;
  /** The program's version ("0.3.3"). */
  readonly version: string;
}

/** A tool of the catalogue. */
export type ToolId = "libreoffice" | "msoffice" | "pandoc" | "ocrmypdf" | "vscode" | "cursor" | "sublime" | "git" | "node" | "gimp" | "photoshop" | "ffmpeg";

/** A tool this build can install (it has an install command line for Linux). */
export type InstallableToolId = "libreoffice" | "pandoc" | "ocrmypdf" | "vscode" | "git" | "gimp" | "ffmpeg";

/** A tool this build can look for, report and open files with (it has a program on Linux). */
export type OpenableToolId = "libreoffice" | "pandoc" | "ocrmypdf" | "vscode" | "cursor" | "sublime" | "git" | "node" | "gimp" | "ffmpeg";

/** A conversion's target format; the output file's extension must name it (any letter case). */
export type ConvertFormat = "odt" | "pdf" | "docx" | "html" | "epub";

/** A folder `core:path:resolve_directory` knows. */
export type StandardFolder = "home" | "desktop" | "document" | "download" | "audio" | "picture" | "video" | "public" | "template" | "config" | "data" | "local_data" | "cache" | "runtime" | "temp" | "app_config" | "app_data" | "app_local_data" | "app_cache" | "app_log";

/** A command whose jobs a page can follow with `listen`. */
export type FollowedCommand = "atelier_install" | "atelier_open" | "atelier_convert" | "atelier_download" | "atelier_relay";

/** What went wrong, for a refusal's message or an atelier failure's error words (docs/ipc.md: a refusal's kind is in its table, an atelier failure's kind is its words); "other" for a tool's output or a system message. */
export type ErrorKind = "caller" | "window" | "permission" | "name length" | "unknown" | "arguments" | "request" | "unreached" | "text" | "data" | "nesting" | "body cap" | "bytes" | "unread" | "no answer" | "command failed" | "command failed bare" | "call failed" | "event asks" | "event name" | "handler" | "on event" | "option" | "path" | "outside the folders you opened" | "fs system" | "text argument" | "list argument" | "folder unset" | "folder unknown" | "job failed" | "unknown job" | "confirm on the computer" | "bad request" | "no such file" | "no such folder" | "program not found" | "no program named" | "no install for this system" | "not an installer" | "installer missing on this computer" | "timeout" | "format not allowed" | "source not convertible" | "output exists" | "reference does not fit" | "pandoc missing" | "libreoffice missing" | "no output written" | "the office profile folder {folder} is not a private folder of this user" | "the office profile lock {file} is not a private file of this user" | "bad address" | "only http and https" | "too large" | "could not name the file" | "http {status}" | "builder error" | "error sending request for url ({url})" | "error following redirect for url ({url})" | "request or response body error for url ({url})" | "error decoding response body for url ({url})" | "other";

/** What every event of a followed job carries. */
export interface JobEventCommon {
  /** The command the page called. */
  command: FollowedCommand;
  /** Numbers the window's followed jobs from 1, in the order they were called. */
  job: number;
  /** The job kind (for `atelier_relay`, the kind relayed). */
  kind: "install" | "open" | "convert" | "download";
  /** What the request names: the tool id, the path opened, the output path, or the address; "" when it named none. Two calls may share one: `call` tells their jobs apart. Cut to its first 300 characters, followed by "…", when longer. */
  subject: string;
  /** The page's own number for the call that started the job, when the call was made with `onEvent` (the page script numbers them). */
  call?: number;
}

/** A worker took the job up. */
export type JobStarted = JobEventCommon & { phase: "started" };

/** A download stored more bytes: `received` so far, of `total` when the server declared a length. */
export type JobProgress = JobEventCommon & { phase: "progress"; received: number; total: number | null };

/** The job's answer is ready; `ok` is the answer's own `ok`. */
export type JobEnded = JobEventCommon & { phase: "ended"; ok: boolean };

/** One event of a followed job; `phase` tells which. */
export type JobEvent = JobStarted | JobProgress | JobEnded;

/** `invoke`'s options for a followed command: `onEvent` hears every event of the job this one call starts, from `started` to `ended`. */
export type InvokeOptions<C extends FollowedCommand> = { onEvent: (event: JobEvent & { command: C }) => void };

export interface AtelierFailure {
  /** The error words (docs/ipc.md lists them). */
  error: string;
  ok: false;
}

export interface ToolReport {
  found: boolean;
  id: ToolId;
  /** The program found, when `found` is true. */
  path?: string;
  /** The first line the program printed for its version (at most 120 characters), null when it printed none; present when `found` is true. */
  version?: string | null;
}

export interface DetectRequest {
  /** The tools to report; absent: every tool. Ids no tool has are skipped; "msoffice" and "photoshop" are never reported. */
  ids?: ToolId[];
}

export interface DetectAnswer {
  /** In catalogue order. */
  tools: ToolReport[];
}

export interface InstallRequest {
  id: InstallableToolId;
}

export interface InstallAnswer {
  /** The installer's exit code. */
  code: number;
  /** How long the installer ran. */
  duration_ms: number;
  /** False when the installer exited with a code other than 0 (this is not a failure object: `error` is absent). */
  ok: boolean;
  /** The last 2000 characters of the installer's error output, or of its output when the error output is blank. */
  output: string;
}

export interface OpenRequest {
  /** An existing file or folder in the folder scope. */
  path: string;
  /** The tool to open it with; absent: the desktop's default application (xdg-open). */
  app?: OpenableToolId;
}

export interface DoneAnswer {
  ok: true;
}

export interface ConvertRequestCommon {
  /** The file to write; it must not exist; missing folders below a picked folder are made. */
  output: string;
  format: ConvertFormat;
  /** A .odt or .docx whose styles the output takes; of the target's own format unless the target is "pdf". */
  reference?: string;
}

/** `sources` (1 to 60 files ending in .md, .txt, .html or .markdown) or one `source`. */
export type ConvertRequest = ConvertRequestCommon & ({ sources: string[]; source?: never } | { source: string; sources?: never });

export interface DownloadRequest {
  /** A folder in the folder scope. */
  dir: string;
  /** An absolute http or https address. */
  url: string;
  /** A file-name hint; the stored name is still made safe (see docs/ipc.md). */
  name?: string;
}

export interface DownloadAnswer {
  /** The stored file's name (no folder). */
  name: string;
  ok: true;
  /** Bytes stored. */
  size: number;
  /** The response's media type, lower case, without parameters; "" when it named none. */
  type: string;
}

/** A job named by its kind; install and open cannot be relayed. */
export type RelayRequest = { kind: "detect"; args?: DetectRequest } | { kind: "convert"; args: ConvertRequest } | { kind: "download"; args: DownloadRequest };

/** The answer of the relayed kind. */
export type RelayAnswer = DetectAnswer | DoneAnswer | DownloadAnswer;

export interface FileFilter {
  name: string;
  /** Without the dot, any letter case; "*" for every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  /** Choose folders instead of files. */
  directory?: boolean;
  /** Allow several picks; the answer is then an array. */
  multiple?: boolean;
  /** A picked folder lets in everything below it; otherwise the folder and its direct entries. */
  recursive?: boolean;
  /** File types to offer (files only). */
  filters?: FileFilter[];
  title?: string;
  /** A folder to start in, or a file to start on; without it (or when it does not exist) the dialog starts in the user's home folder. */
  default_path?: string;
}

export interface FileInfo {
  accessed_ms: number;
  is_directory: boolean;
  is_file: boolean;
  modified_ms: number;
  readonly: boolean;
  size: number;
}

export interface DirEntry {
  is_directory: boolean;
  is_file: boolean;
  is_symlink: boolean;
  name: string;
}

/** File contents to write. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | number[];

/** The argument of every atelier command: `request` is JSON.stringify of its request. */
export interface AtelierArgs {
  request: string;
}

/** Each atelier command's request and the answer its JSON text holds on success. */
export interface AtelierCommands {
  /** Which tools of the catalogue are installed, where, and which version. */
  atelier_detect: { request: DetectRequest; answer: DetectAnswer };
  /** Installs a tool with the system's package manager (pkexec asks for the password), waits up to 900 s. */
  atelier_install: { request: InstallRequest; answer: InstallAnswer };
  /** Opens a file or folder with a tool, or with the desktop's default application; answers as soon as the program started. */
  atelier_open: { request: OpenRequest; answer: DoneAnswer };
  /** Converts text documents with Pandoc (and LibreOffice for PDF). */
  atelier_convert: { request: ConvertRequest; answer: DoneAnswer };
  /** Saves an http(s) address into a picked folder. */
  atelier_download: { request: DownloadRequest; answer: DownloadAnswer };
  /** Runs a detect, convert or download job named in the request; meant for requests the site passes on from elsewhere (another device, a chat answer), which must not install or open anything. */
  atelier_relay: { request: RelayRequest; answer: RelayAnswer };
}
export type AtelierCommand = keyof AtelierCommands;

/** Every command a page may call: its arguments and what the promise resolves with. */
export interface OrvanelCommands {
  /** Which tools of the catalogue are installed, where, and which version. */
  atelier_detect: { args: AtelierArgs; answer: string };
  /** Installs a tool with the system's package manager (pkexec asks for the password), waits up to 900 s. */
  atelier_install: { args: AtelierArgs; answer: string };
  /** Opens a file or folder with a tool, or with the desktop's default application; answers as soon as the program started. */
  atelier_open: { args: AtelierArgs; answer: string };
  /** Converts text documents with Pandoc (and LibreOffice for PDF). */
  atelier_convert: { args: AtelierArgs; answer: string };
  /** Saves an http(s) address into a picked folder. */
  atelier_download: { args: AtelierArgs; answer: string };
  /** Runs a detect, convert or download job named in the request; meant for requests the site passes on from elsewhere (another device, a chat answer), which must not install or open anything. */
  atelier_relay: { args: AtelierArgs; answer: string };
  /** The open dialog; every pick enters the folder scope at once. */
  "dialog:open": { args: OpenDialogOptions; answer: string | string[] | null };
  /** Whether the path exists. */
  "fs:exists": { args: { path: string }; answer: boolean };
  /** The metadata of the path (of a link's target). */
  "fs:stat": { args: { path: string }; answer: FileInfo };
  /** The folder's entries, sorted by name, dot files included; a link whose target the folder scope does not cover is told as a link only. */
  "fs:read_dir": { args: { path: string }; answer: DirEntry[] };
  /** The file's contents as bytes (at most 100 MiB). */
  "fs:read_file": { args: { path: string }; answer: Uint8Array };
  /** The file's contents as text (UTF-8; invalid bytes become U+FFFD; at most 100 MiB). */
  "fs:read_text_file": { args: { path: string }; answer: string };
  /** Makes a folder; with `recursive` also its missing parents, and an existing folder is no error. */
  "fs:mkdir": { args: { path: string; recursive?: boolean }; answer: null };
  /** Writes bytes (replacing the contents unless `append`); the file's folder must exist. */
  "fs:write_file": { args: { path: string; data: Bytes; append?: boolean }; answer: null };
  /** Writes text as UTF-8 (replacing the contents unless `append`); the file's folder must exist. */
  "fs:write_text_file": { args: { path: string; text: string; append?: boolean }; answer: null };
  /** Removes a file, a link (never its target) or an empty folder; with `recursive` a folder and its contents. */
  "fs:remove": { args: { path: string; recursive?: boolean }; answer: null };
  /** A standard folder's absolute path. */
  "core:path:resolve_directory": { args: { directory: StandardFolder }; answer: string };
  /** The parts taken from the program's current folder one by one (an absolute part starts afresh), normalised. On Windows a part starting with one separator stays on the drive, and `D:x` starts at `D:/`. */
  "core:path:resolve": { args: { paths: string[] }; answer: string };
  /** `.` and empty names dropped, `..` takes the previous name away (never above the root), no trailing `/`; "" gives ".". On Windows `\` separates too, and the answer has `/` (`\` below `\\?\`). */
  "core:path:normalize": { args: { path: string }; answer: string };
  /** The non-empty parts joined with `/`, normalised. */
  "core:path:join": { args: { paths: string[] }; answer: string };
  /** The text before the last name, as written: "/a/b" gives "/a", "a" gives ".", "/" gives "/", and on Windows "C:\a" gives "C:\". */
  "core:path:dirname": { args: { path: string }; answer: string };
  /** The last name, without `ext` when it ends with it. */
  "core:path:basename": { args: { path: string; ext?: string }; answer: string };
  /** The text after the last dot of the last name: "a.tar.gz" gives "gz", ".profile" gives "". */
  "core:path:extname": { args: { path: string }; answer: string };
  /** True when the path starts with `/`; on Windows with a drive and a separator (`C:/`), two separators (`//server/share`) or `\\?\`. */
  "core:path:is_absolute": { args: { path: string }; answer: boolean };
}
export type OrvanelCommand = keyof OrvanelCommands;

/** The arguments of `invoke` after the command: optional when every argument is. */
export type ArgsOf<C extends OrvanelCommand> = {} extends OrvanelCommands[C]["args"]
  ? [args?: OrvanelCommands[C]["args"]]
  : [args: OrvanelCommands[C]["args"]];

/**
 * `window.__ovIpc`. `invoke` resolves with the command's answer, or rejects with an Error
 * whose message says why the call was refused (docs/ipc.md lists every message).
 */
export interface OrvanelIpc {
  invoke(command: "dialog:open", args: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
  invoke(command: "dialog:open", args?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;
  /** A followed command with `onEvent`: the events of the job this call starts. */
  invoke<C extends FollowedCommand>(command: C, args: AtelierArgs, options: InvokeOptions<C>): Promise<string>;
  invoke<C extends OrvanelCommand>(command: C, ...args: ArgsOf<C>): Promise<OrvanelCommands[C]["answer"]>;
  /**
   * Calls `handler` with every event of the jobs this page starts with `command` (docs/ipc.md,
   * "Following long jobs"); returns the function that stops it.
   */
  listen<C extends FollowedCommand>(command: C, handler: (event: JobEvent & { command: C }) => void): () => void;
}

declare global {
  interface Window {
    /** Only in the top-level pages of the Orvanel window; absent in a browser tab and in frames. */
    readonly __ovIpc?: OrvanelIpc;
    /** Only in the top-level pages of the Orvanel window. */
    readonly __ovShell?: OrvanelShell;
  }
}
