// Types of orvanel-contract.js, the contract's values (generated from contract/ipc.json).
import type { ErrorKind, FollowedCommand, OrvanelCommand, StandardFolder, ToolId } from "./orvanel.js";

export interface ContractValues {
  /** The program's version the values come from. */
  version: string;
  /**
   * Every command a page may call, in the order docs/ipc.md lists them; `body` is what it sends
   * apart from its arguments: the argument `data` as bytes, `text` as UTF-8, or nothing.
   */
  commands: { name: OrvanelCommand; kind: "atelier" | "facility" | "fs" | "path"; body: "none" | "bytes" | "text" }[];
  /** The call the page script makes to wait for job events. */
  events_command: string;
  followed: FollowedCommand[];
  /** Each phase of a job event and the fields it carries besides command, job, kind, subject. */
  phases: Record<"started" | "progress" | "ended", string[]>;
  catalogue: { id: ToolId; label: string; program: string | null; install: boolean }[];
  formats: string[];
  source_extensions: string[];
  reference_extensions: string[];
  standard_folders: StandardFolder[];
  limits: Record<string, number>;
  /** Every refusal's text by its id; `{...}` marks the part that varies. */
  refusals: Record<string, string>;
  /** [kind, text, where] for every documented text, the most specific first: a refusal's
   * message, an atelier failure's error words, or both. */
  error_kinds: [Exclude<ErrorKind, "other">, string, "refusal" | "atelier" | "both"][];
}

export const contract: ContractValues;
