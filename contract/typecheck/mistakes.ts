// Typical mistakes: each line after @ts-expect-error must fail to compile (tsc reports an
// unused directive otherwise, and the check fails).
import { atelier, errorKind, fs, path } from "../../docs/orvanel-client.js";

export async function mistakes(folder: string): Promise<void> {
  // @ts-expect-error: the globals are absent outside the window; guard first
  await window.__ovIpc.invoke("fs:exists", { path: folder });

  const ipc = window.__ovIpc;
  if (!ipc) return;
  // @ts-expect-error: an atelier command takes {request: JSON text}, not the request object
  await ipc.invoke("atelier_detect", { ids: ["git"] });
  // @ts-expect-error: `request` must be a string (JSON.stringify it)
  await ipc.invoke("atelier_detect", { request: { ids: ["git"] } });
  // @ts-expect-error: an atelier command answers JSON text, not an object
  const tools = (await ipc.invoke("atelier_detect", { request: "{}" })).tools;
  // @ts-expect-error: no such command (the page may not copy files)
  await ipc.invoke("fs:copy_file", { path: folder });
  // @ts-expect-error: the save dialog is not offered
  await ipc.invoke("dialog:save", {});
  // @ts-expect-error: fs commands need `path`
  await ipc.invoke("fs:read_text_file", { file: folder });
  // @ts-expect-error: fs:read_file answers bytes, not text
  const text: string = await ipc.invoke("fs:read_file", { path: folder });
  // @ts-expect-error: several picks answer an array
  const one: string | null = await ipc.invoke("dialog:open", { multiple: true });
  // @ts-expect-error: not a standard folder
  await ipc.invoke("core:path:resolve_directory", { directory: "documents" });
  // @ts-expect-error: a detection answers at once and has no events to follow
  ipc.listen("atelier_detect", () => {});
  // @ts-expect-error: no error is of this kind (kinds are the documented ones)
  if (errorKind("x") === "not found") return;
  // @ts-expect-error: the helper's fs.readFile answers bytes
  const read: string = await fs.readFile(folder);
  // @ts-expect-error: path.join takes the parts, not an array
  await path.join([folder, "a"]);
  // @ts-expect-error: only a progress event carries the byte count; check `phase` first
  ipc.listen("atelier_download", (event) => event.received.toFixed());
  // @ts-expect-error: the total is null when the server declared no length
  ipc.listen("atelier_download", (event) => event.phase === "progress" && event.total.toFixed());
  // @ts-expect-error: an install's events say `install`, never another command
  ipc.listen("atelier_install", (event) => event.command === "atelier_download");

  // @ts-expect-error: "doc" is not a format
  await atelier("atelier_convert", { sources: [`${folder}/a.md`], output: `${folder}/a.doc`, format: "doc" });
  // @ts-expect-error: formats are lower case
  await atelier("atelier_convert", { source: `${folder}/a.md`, output: `${folder}/a.PDF`, format: "PDF" });
  // @ts-expect-error: `sources` and `source` exclude each other
  await atelier("atelier_convert", { sources: [`${folder}/a.md`], source: `${folder}/b.md`, output: `${folder}/a.odt`, format: "odt" });
  // @ts-expect-error: a conversion needs an output
  await atelier("atelier_convert", { sources: [`${folder}/a.md`], format: "odt" });
  // @ts-expect-error: photoshop cannot be installed by this build
  await atelier("atelier_install", { id: "photoshop" });
  // @ts-expect-error: not a catalogue id (the program is "code", the id "vscode")
  await atelier("atelier_open", { path: folder, app: "code" });
  // @ts-expect-error: a download needs `dir`, not `folder`
  await atelier("atelier_download", { folder, url: "https://example.org/a.pdf" });
  // @ts-expect-error: install cannot be relayed
  await atelier("atelier_relay", { kind: "install", args: { id: "git" } });
  // @ts-expect-error: a failure has no answer to read; check `error` first
  const size: number = (await atelier("atelier_download", { dir: folder, url: "https://example.org/" })).answer.size;
  // @ts-expect-error: detect answers tools, not a list
  const first = (await atelier("atelier_detect", {})).answer?.[0];

  void tools, text, one, size, first;
}
