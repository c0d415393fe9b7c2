// Types of orvanel-standin.js: window.__ovIpc and window.__ovShell for a browser tab or node.
import type { Bytes, ConvertFormat, OpenDialogOptions, OrvanelIpc, OrvanelShell, StandardFolder, ToolId } from "./orvanel.js";

/** A fake tool: where it "is" (/usr/bin/<program> by default) and its version line (null). */
export interface StandInTool {
  path?: string;
  version?: string | null;
}

/** What a download of one address gives: status 200, the body, the media type. */
export interface StandInRemote {
  status?: number;
  body?: string | Bytes;
  type?: string;
}

/** How far a pick reaches, as in the window's open dialog. */
export type StandInPickKind = "recursive" | "children" | "file";

export interface StandInOptions {
  /** `__ovShell.origin`; "http://localhost:5173" by default. */
  origin?: string;
  /** The user's home folder, "/home/user" by default; also the current folder. */
  home?: string;
  cwd?: string;
  /** Files of the in-memory folder, by absolute path; their folders are made. */
  files?: Record<string, string | Bytes>;
  /** Folders to make (empty). */
  folders?: string[];
  /** Picks kept from an earlier run: a path (with everything below it) or {path, kind}. */
  picks?: (string | { path: string; kind?: StandInPickKind })[];
  /** The installed tools; by default pandoc and git. Others are missing. */
  tools?: Partial<Record<ToolId, StandInTool>>;
  /** What the user picks in the open dialog; by default a folder dialog picks `default_path`
   * or the home folder and a file dialog is cancelled (null). */
  dialog?: (options: OpenDialogOptions) => string | string[] | null | Promise<string | string[] | null>;
  /** Whether the desktop has an application for a file opened without `app` (true by
   * default); false makes the open's `ended` event say ok false, as xdg-open's exit 3 does. */
  opener?: (path: string) => boolean;
  /** An installer's exit code and output per tool (0 and "" by default: the tool is then found). */
  installs?: Partial<Record<ToolId, { code: number; output?: string }>>;
  /** false: every install answers "installer missing on this computer". */
  installer?: boolean;
  /** What each address downloads; by default a short text/plain body. */
  downloads?: Record<string, StandInRemote> | ((url: string) => StandInRemote | undefined);
  /** Error words a job of that kind answers once the documented checks passed. */
  fail?: Partial<Record<"install" | "open" | "convert" | "download", string | ((request: string) => string | undefined)>>;
  /** How long a job of that kind takes in milliseconds (downloads tell four byte counts on the way). */
  slow?: number | Partial<Record<"install" | "convert" | "download", number>>;
  /** Standard folders where they differ from the home folder's usual ones; null: not set. */
  standardFolders?: Partial<Record<StandardFolder, string | null>>;
}

export interface StandIn {
  readonly ipc: OrvanelIpc;
  readonly shell: OrvanelShell;
  /** Every call the page made, in order. */
  readonly calls: { command: string; args: unknown }[];
  readText(path: string): string | undefined;
  writeFile(path: string, content: string | Bytes): void;
  exists(path: string): boolean;
  pick(path: string, kind?: StandInPickKind): void;
  picks(): { path: string; kind: StandInPickKind }[];
  setTool(id: ToolId, tool: StandInTool | null): void;
  /** Resolves once every call made so far has answered and its events were told. */
  settle(): Promise<void>;
  /** Only on an installed stand-in: takes the globals away again. */
  uninstall?: () => void;
}

export function createStandIn(options?: StandInOptions): StandIn;

/** Defines `__ovIpc` and `__ovShell` on `target` (globalThis by default); null inside the
 * window, whose own objects stay. */
export function installStandIn(options?: StandInOptions, target?: object): StandIn | null;

/** The path functions' normalisation, as the window does it. */
export function normalizePath(path: string): string;

export type { ConvertFormat };
