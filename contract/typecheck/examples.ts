// Generated from the code examples of docs/ipc.md by contract/generate.py --write;
// tsc --strict must accept each of them (ctest -L contract).
import {atelier} from "../../docs/orvanel-client.js";
import type { OrvanelIpc } from "../../docs/orvanel";
declare const ipc: OrvanelIpc;
declare const folder: string;
declare function show(text: string): void;

export async function example1(): Promise<void> {
  const ipc = window.__ovIpc;
  if (ipc) {
    const text = await ipc.invoke("atelier_detect", {request: JSON.stringify({ids: ["git"]})});
    const answer = JSON.parse(text);
    // {"tools":[{"found":true,"id":"git","path":"/usr/bin/git","version":"git version 2.39.5"}]}
  }
}

export async function example2(): Promise<void> {

  const result = await atelier("atelier_convert",
      {sources: [folder + "/notes.md"], output: folder + "/notes.docx", format: "docx"});
  if (result.error !== undefined) show(result.error);   // "output exists", "pandoc missing", ...
  else show("done");                                     // result.answer is {ok: true}
}

export async function example3(): Promise<void> {
  const ipc = window.__ovIpc;
  if (ipc) {
    const stop = ipc.listen("atelier_download", (event) => {
      if (event.phase === "progress") {
        show(event.total === null ? `${event.received} bytes`
                                  : `${Math.round(100 * event.received / event.total)} %`);
      } else {
        show(`${event.subject}: ${event.phase}`);  // "started", then "ended"
      }
    });
    await ipc.invoke("atelier_download",
                     {request: JSON.stringify({dir: folder, url: "https://example.org/a.pdf"})});
    stop();
  }
}

export async function example4(): Promise<void> {
  const folder = await ipc.invoke("dialog:open", {directory: true, recursive: true});
}
