// Declarations for calling Orvanel from the site: window.__ovIpc and window.__ovShell.
// The commands, their arguments, answers and rejections are described in ipc.md.

/** The object every top-level page of the Orvanel window sees as `window.__ovShell`. */
export interface OrvanelShell {
  readonly atelier: true;
  readonly download: true;
  /** The site's origin, without a trailing "/". */
  readonly origin: string;
  readonly platform: "desktop";
  readonly relay: true;
  /** The site's entry page. */
  readonly start: string;
  readonly version: string;
}

/** The argument of every atelier command: `request` holds JSON text. */
export interface AtelierArgs {
  request: string;
}

export type AtelierCommand =
  | "atelier_detect"
  | "atelier_install"
  | "atelier_open"
  | "atelier_convert"
  | "atelier_download"
  | "atelier_relay";

/** What the atelier answers, once the answer text is parsed with JSON.parse. */
export interface AtelierFailure {
  error: string;
  ok: false;
}
export interface ToolReport {
  found: boolean;
  id: string;
  path?: string;
  version?: string | null;
}
export interface DetectAnswer {
  tools: ToolReport[];
}
export interface InstallAnswer {
  code: number;
  duration_ms: number;
  ok: boolean;
  output: string;
}
export interface DoneAnswer {
  ok: true;
}
export interface DownloadAnswer {
  name: string;
  ok: true;
  size: number;
  type: string;
}

/** The requests the atelier reads, to be passed through JSON.stringify. */
export interface DetectRequest {
  ids?: string[];
}
export interface InstallRequest {
  id: string;
}
export interface OpenRequest {
  path: string;
  app?: string;
}
export interface ConvertRequest {
  sources?: string[];
  source?: string;
  output: string;
  format: string;
  reference?: string;
}
export interface DownloadRequest {
  dir: string;
  url: string;
  name?: string;
}
export type RelayRequest =
  | { kind: "detect"; args?: DetectRequest }
  | { kind: "convert"; args: ConvertRequest }
  | { kind: "download"; args: DownloadRequest };

export interface FileFilter {
  name: string;
  /** Without the dot, any letter case; "*" for every file. */
  extensions: string[];
}

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  recursive?: boolean;
  filters?: FileFilter[];
  title?: string;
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
  name: string;
  is_directory: boolean;
  is_file: boolean;
  is_symlink: boolean;
}

export type StandardFolder =
  | "home" | "desktop" | "document" | "download" | "audio" | "picture" | "video" | "public"
  | "template" | "config" | "data" | "local_data" | "cache" | "runtime" | "temp"
  | "app_config" | "app_data" | "app_local_data" | "app_cache" | "app_log";

export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView | number[];

/**
 * `invoke` resolves with the command's answer, or rejects with an Error whose message says why
 * the call was refused (the caller, the permission, the arguments) or why it failed.
 */
export interface OrvanelIpc {
  /** Resolves with the job's answer as JSON text; never rejects because a job failed. */
  invoke(command: AtelierCommand, args: AtelierArgs): Promise<string>;

  invoke(command: "dialog:open", args: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
  invoke(command: "dialog:open", args?: OpenDialogOptions): Promise<string | null>;

  invoke(command: "fs:exists", args: { path: string }): Promise<boolean>;
  invoke(command: "fs:stat", args: { path: string }): Promise<FileInfo>;
  invoke(command: "fs:read_dir", args: { path: string }): Promise<DirEntry[]>;
  invoke(command: "fs:read_file", args: { path: string }): Promise<Uint8Array>;
  invoke(command: "fs:read_text_file", args: { path: string }): Promise<string>;
  invoke(command: "fs:mkdir", args: { path: string; recursive?: boolean }): Promise<null>;
  invoke(command: "fs:write_file", args: { path: string; data: Bytes; append?: boolean }): Promise<null>;
  invoke(command: "fs:write_text_file", args: { path: string; text: string; append?: boolean }): Promise<null>;
  invoke(command: "fs:remove", args: { path: string; recursive?: boolean }): Promise<null>;

  invoke(command: "core:path:resolve_directory", args: { directory: StandardFolder }): Promise<string>;
  invoke(command: "core:path:resolve", args: { paths: string[] }): Promise<string>;
  invoke(command: "core:path:normalize", args: { path: string }): Promise<string>;
  invoke(command: "core:path:join", args: { paths: string[] }): Promise<string>;
  invoke(command: "core:path:dirname", args: { path: string }): Promise<string>;
  invoke(command: "core:path:basename", args: { path: string; ext?: string }): Promise<string>;
  invoke(command: "core:path:extname", args: { path: string }): Promise<string>;
  invoke(command: "core:path:is_absolute", args: { path: string }): Promise<boolean>;
}

declare global {
  interface Window {
    /** Present only in the top-level pages of the Orvanel window. */
    readonly __ovIpc?: OrvanelIpc;
    readonly __ovShell?: OrvanelShell;
  }
}
