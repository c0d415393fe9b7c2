// Every command called the way docs/ipc.md shows it; must compile with tsc --strict.
import type { ConvertFormat, DetectAnswer, DirEntry, JobEvent, ToolReport } from "../../docs/orvanel";
import { atelier, errorKind, isFailure, orvanelIpc } from "../../docs/orvanel-client.js";

export async function documentedExample(): Promise<ToolReport[]> {
  const ipc = window.__ovIpc;
  if (!ipc) return [];  // not inside the Orvanel window
  const text = await ipc.invoke("atelier_detect", { request: JSON.stringify({ ids: ["git"] }) });
  const answer: DetectAnswer = JSON.parse(text);
  return answer.tools;
}

export async function everyCommand(folder: string, format: ConvertFormat): Promise<string[]> {
  const seen: string[] = [];
  const shell = window.__ovShell;
  if (shell) seen.push(shell.origin, shell.start, shell.version, shell.platform);

  const detected = await atelier("atelier_detect", { ids: ["git", "pandoc", "libreoffice"] });
  if (detected.error === undefined) {
    for (const tool of detected.answer.tools) {
      if (tool.found) seen.push(`${tool.id} ${tool.path} ${tool.version ?? "no version"}`);
    }
  } else {
    seen.push(detected.error);
  }
  const everything = await atelier("atelier_detect", {});
  if (everything.answer) seen.push(String(everything.answer.tools.length));

  const installed = await atelier("atelier_install", { id: "pandoc" });
  if (installed.answer) {
    seen.push(installed.answer.ok ? "installed" : `installer said ${installed.answer.code}: ${installed.answer.output}`);
  }
  const opened = await atelier("atelier_open", { path: folder });
  const openedWith = await atelier("atelier_open", { path: `${folder}/notes.md`, app: "vscode" });
  if (opened.answer?.ok && openedWith.error) seen.push(openedWith.error);

  const converted = await atelier("atelier_convert", {
    sources: [`${folder}/notes.md`, `${folder}/annexe.txt`],
    output: `${folder}/out/rapport.${format}`,
    format,
  });
  const single = await atelier("atelier_convert", {
    source: `${folder}/notes.md`,
    output: `${folder}/rapport.pdf`,
    format: "pdf",
    reference: `${folder}/modele.docx`,
  });
  if (converted.answer && single.error) seen.push(single.error);

  const downloaded = await atelier("atelier_download", { dir: folder, url: "https://example.org/a.pdf", name: "Rapport" });
  if (downloaded.answer) seen.push(`${downloaded.answer.name} ${downloaded.answer.size} ${downloaded.answer.type}`);

  const relayed = await atelier("atelier_relay", { kind: "detect", args: { ids: ["git"] } });
  if (relayed.answer && "tools" in relayed.answer) seen.push(String(relayed.answer.tools.length));
  await atelier("atelier_relay", { kind: "download", args: { dir: folder, url: "https://example.org/b" } });

  const ipc = orvanelIpc();
  if (!ipc) return seen;
  const raw = JSON.parse(await ipc.invoke("atelier_install", { request: "{\"id\":\"git\"}" }));
  if (isFailure(raw)) seen.push(raw.error);

  const picked = await ipc.invoke("dialog:open", { directory: true, recursive: true, title: "Pick a folder" });
  const files = await ipc.invoke("dialog:open", { multiple: true, filters: [{ name: "Notes", extensions: ["md", "txt"] }] });
  const any = await ipc.invoke("dialog:open");
  if (picked !== null) seen.push(picked);
  if (files !== null) seen.push(...files);
  if (typeof any === "string") seen.push(any);

  if (await ipc.invoke("fs:exists", { path: folder })) {
    const info = await ipc.invoke("fs:stat", { path: folder });
    const entries: DirEntry[] = await ipc.invoke("fs:read_dir", { path: folder });
    seen.push(String(info.size), ...entries.filter((e) => e.is_file).map((e) => e.name));
  }
  const bytes: Uint8Array = await ipc.invoke("fs:read_file", { path: `${folder}/a.bin` });
  const text: string = await ipc.invoke("fs:read_text_file", { path: `${folder}/notes.md` });
  await ipc.invoke("fs:mkdir", { path: `${folder}/new/deeper`, recursive: true });
  await ipc.invoke("fs:write_file", { path: `${folder}/new/a.bin`, data: bytes });
  await ipc.invoke("fs:write_file", { path: `${folder}/new/b.bin`, data: [0, 1, 255], append: true });
  await ipc.invoke("fs:write_text_file", { path: `${folder}/new/c.txt`, text });
  await ipc.invoke("fs:remove", { path: `${folder}/new`, recursive: true });

  const home = await ipc.invoke("core:path:resolve_directory", { directory: "home" });
  seen.push(
    home,
    await ipc.invoke("core:path:resolve", { paths: ["a", "../b"] }),
    await ipc.invoke("core:path:normalize", { path: "/a/./b/../c" }),
    await ipc.invoke("core:path:join", { paths: [home, "Documents"] }),
    await ipc.invoke("core:path:dirname", { path: "/a/b" }),
    await ipc.invoke("core:path:basename", { path: "/a/b.md", ext: ".md" }),
    await ipc.invoke("core:path:extname", { path: "a.tar.gz" }),
  );
  if (await ipc.invoke("core:path:is_absolute", { path: home })) seen.push("absolute");

  // Following the long jobs: each command's events, narrowed by phase.
  const stops = [
    ipc.listen("atelier_download", (event) => {
      if (event.phase === "progress" && event.total !== null) {
        seen.push(`${event.subject} ${Math.round((100 * event.received) / event.total)} %`);
      }
    }),
    ipc.listen("atelier_install", (event) => {
      if (event.phase === "ended") seen.push(`${event.subject} ${event.ok ? "installed" : "failed"}`);
    }),
    ipc.listen("atelier_convert", (event: JobEvent) => seen.push(`${event.job} ${event.phase}`)),
    ipc.listen("atelier_relay", (event) => seen.push(`${event.command} ${event.kind}`)),
  ];
  for (const stop of stops) stop();

  try {
    await ipc.invoke("atelier_detect", { request: "" });
  } catch (error) {
    seen.push((error as Error).message);
    if (errorKind(error as Error) === "permission") seen.push("not allowed here");
  }
  const failed = await atelier("atelier_convert", { source: `${folder}/a.md`, output: `${folder}/a.md`, format: "html" });
  if (failed.error !== undefined) {
    switch (errorKind({ error: failed.error, ok: false })) {
      case "output exists": seen.push("choose another name"); break;
      case "pandoc missing": seen.push("install Pandoc first"); break;
      case "http {status}": seen.push("the server said no"); break;
      default: seen.push(failed.error);
    }
  }
  return seen;
}
