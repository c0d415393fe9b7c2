// A small helper for the site's pages: calls an atelier command with a request object and tells
// the job's success from its failure. Types: orvanel-client.d.ts. No build step, no dependency.

/** `window.__ovIpc`, or null outside the Orvanel window (a browser tab, a frame). */
export function orvanelIpc() {
  return (typeof window !== "undefined" && window.__ovIpc) || null;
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
  const ipc = orvanelIpc();
  if (!ipc) {
    throw new Error("not inside the Orvanel window");
  }
  const text = await ipc.invoke(command, {request: JSON.stringify(request)});
  const answer = JSON.parse(text);
  return isFailure(answer) ? {error: answer.error} : {answer: answer};
}
