// Types of orvanel-client.js, the site's helper for every command.
import type {
  AtelierCommand,
  AtelierCommands,
  AtelierFailure,
  Bytes,
  DirEntry,
  ErrorKind,
  FileInfo,
  FollowedCommand,
  JobEvent,
  OpenDialogOptions,
  OrvanelIpc,
  StandardFolder,
} from "./orvanel.js";

export type * from "./orvanel.js";

/** A job's outcome: its answer, or the error words of its failure object. */
export type AtelierOutcome<A> =
  | { answer: A; error?: undefined }
  | { answer?: undefined; error: string };

/** `window.__ovIpc` (or the stand-in's, when one is installed), or null outside the window. */
export function orvanelIpc(): OrvanelIpc | null;

/** Whether a parsed atelier answer is the failure object {error, ok: false}. */
export function isFailure(answer: unknown): answer is AtelierFailure;

/**
 * Runs one atelier command with its request object. Rejects when the call was refused (the
 * message says why) or the page is not in the window.
 */
export function atelier<C extends AtelierCommand>(
  command: C,
  request: AtelierCommands[C]["request"],
): Promise<AtelierOutcome<AtelierCommands[C]["answer"]>>;

/** A followed job's outcome and its number (null when a relay started no followed job). */
export type FollowedOutcome<A> = AtelierOutcome<A> & { job: number | null };

/**
 * Runs one followed atelier command and follows its own job: `onEvent` hears that job's events
 * only, however many calls share its subject. Resolves with the job's number beside the outcome.
 */
export function follow<C extends FollowedCommand>(
  command: C,
  request: AtelierCommands[C]["request"],
  onEvent?: (event: JobEvent & { command: C }) => void,
): Promise<FollowedOutcome<AtelierCommands[C]["answer"]>>;

/**
 * Calls `handler` with every event of the jobs this page starts with `command`; returns the
 * function that stops it. Throws outside the window.
 */
export function listen<C extends FollowedCommand>(
  command: C,
  handler: (event: JobEvent & { command: C }) => void,
): () => void;

/** The open dialog; every pick enters the folder scope. Null when the user cancelled. */
export function openDialog(options: OpenDialogOptions & { multiple: true }): Promise<string[] | null>;
export function openDialog(options?: OpenDialogOptions & { multiple?: false }): Promise<string | null>;

/** The file-system commands: only what the user picked with the open dialog. */
export const fs: {
  readonly exists: (path: string) => Promise<boolean>;
  readonly stat: (path: string) => Promise<FileInfo>;
  readonly readDir: (path: string) => Promise<DirEntry[]>;
  readonly readFile: (path: string) => Promise<Uint8Array>;
  readonly readTextFile: (path: string) => Promise<string>;
  readonly mkdir: (path: string, options?: { recursive?: boolean }) => Promise<null>;
  readonly writeFile: (path: string, data: Bytes, options?: { append?: boolean }) => Promise<null>;
  readonly writeTextFile: (path: string, text: string, options?: { append?: boolean }) => Promise<null>;
  readonly remove: (path: string, options?: { recursive?: boolean }) => Promise<null>;
};

/** The path functions: text only, no scope. */
export const path: {
  readonly resolveDirectory: (directory: StandardFolder) => Promise<string>;
  readonly resolve: (...paths: string[]) => Promise<string>;
  readonly normalize: (path: string) => Promise<string>;
  readonly join: (...paths: string[]) => Promise<string>;
  readonly dirname: (path: string) => Promise<string>;
  readonly basename: (path: string, ext?: string) => Promise<string>;
  readonly extname: (path: string) => Promise<string>;
  readonly isAbsolute: (path: string) => Promise<boolean>;
};

/**
 * What kind of error this is: a refusal's Error (or its message), or an atelier failure (or its
 * error words). "other" for a tool's output or a system message.
 */
export function errorKind(error: string | Error | AtelierFailure): ErrorKind;
