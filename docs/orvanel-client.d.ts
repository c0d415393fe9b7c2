// Types of orvanel-client.js, the site's helper for the atelier commands.
import type { AtelierCommand, AtelierCommands, AtelierFailure, OrvanelIpc } from "./orvanel";

/** A job's outcome: its answer, or the error words of its failure object. */
export type AtelierOutcome<A> =
  | { answer: A; error?: undefined }
  | { answer?: undefined; error: string };

/** `window.__ovIpc`, or null outside the Orvanel window (a browser tab, a frame). */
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
