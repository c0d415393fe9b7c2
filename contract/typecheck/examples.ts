// Generated from the code examples of docs/ipc.md by contract/generate.py --write;
// tsc --strict must accept each of them (ctest -L contract).
import { atelier, errorKind } from "../../docs/orvanel-client.js";
import { installStandIn } from "../../docs/orvanel-standin.js";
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

    // Before the page's own code, only outside the window (inside, it changes nothing).
    installStandIn({
      files: {"/home/user/notes/a.md": "# A"},   // the in-memory folder
      picks: ["/home/user/notes"],               // picked in an earlier run
      tools: {git: {version: "git version 2.39.5"}},         // the others are missing
      slow: {download: 2000},                    // jobs that take time and tell progress
      fail: {download: "http 404"},              // a job's error words, once its checks passed
    });
    
}

export async function example4(): Promise<void> {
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

export async function example5(): Promise<void> {
  const ipc = window.__ovIpc;
  if (ipc) {
    let job = 0;
    const text = await ipc.invoke("atelier_download",
        {request: JSON.stringify({dir: folder, url: "https://example.org/a.pdf"})},
        {onEvent: (event) => {
          job = event.job;                                   // this call's job, from "started" on
          if (event.phase === "progress") show(`${event.received} bytes`);
        }});
    show(`job ${job}: ${text}`);
  }
}

export async function example6(): Promise<void> {

  const result = await atelier("atelier_convert", {source: folder + "/a.md", output: folder + "/a.docx", format: "docx"});
  if (result.error !== undefined && errorKind({error: result.error, ok: false}) === "output exists") {
    show("choose another name");
  }
}

export async function example7(): Promise<void> {
  const folder = await ipc.invoke("dialog:open", {directory: true, recursive: true});
}
